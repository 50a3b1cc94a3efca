#pragma once
// The thin strips of the explorer pane: the agent's change ("Pasta atualizada pelo
// agente", coloured by the outcome of the step), the archive being browsed with its
// "Extrair Tudo" and "Sair", the type-ahead filter with its count and clear button, and
// the pane's notice (work under way with a spinner, or how it ended, with a close
// button). Each reads the pane and hides itself while it has nothing to show. GUI thread.
#include "models/ExecutionStep.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace orv {

class FileExplorerLogic;
class MiniSpinner;

namespace ExplorerBannerText {
// Red for failed and blocked steps, orange for cancelled and skipped, green otherwise.
QColor agentColor(ExecutionStepStatus status);
QString agentCount(qsizetype count);
// "Dentro de ZIP:" for the archive kind's label.
QString archiveTitle(const QString &kindLabel);
QString typeAheadCount(qsizetype shown, qsizetype total);
} // namespace ExplorerBannerText

class AgentMutationBanner : public QWidget {
    Q_OBJECT
public:
    explicit AgentMutationBanner(FileExplorerLogic &pane, QWidget *parent = nullptr);
    QString countText() const;
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    FileExplorerLogic &m_pane;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QColor m_tint;
};

class ArchiveBanner : public QWidget {
    Q_OBJECT
public:
    explicit ArchiveBanner(FileExplorerLogic &pane, QWidget *parent = nullptr);
    QString titleText() const;
    QString subPathText() const;
    QPushButton *extractButton() const { return m_extract; }
    QPushButton *leaveButton() const { return m_leave; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    FileExplorerLogic &m_pane;
    QLabel *m_title = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_subPath = nullptr;
    QPushButton *m_extract = nullptr;
    QPushButton *m_leave = nullptr;
};

class TypeAheadBanner : public QWidget {
    Q_OBJECT
public:
    explicit TypeAheadBanner(FileExplorerLogic &pane, QWidget *parent = nullptr);
    QString queryText() const;
    QString countText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    FileExplorerLogic &m_pane;
    QLabel *m_query = nullptr;
    QLabel *m_count = nullptr;
};

class ExplorerNoticeBanner : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerNoticeBanner(FileExplorerLogic &pane, QWidget *parent = nullptr);
    QString text() const;
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    FileExplorerLogic &m_pane;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_close = nullptr;
    QColor m_tint;
};

} // namespace orv
