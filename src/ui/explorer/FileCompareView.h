#pragma once
// The comparison sheet: two files (or two texts) side by side as the hunks of their
// diff, added lines green and removed lines red. The comparison runs off the GUI thread
// once the sheet is shown; two files with the same bytes are reported equal without
// running it. "Fechar" and Escape close it. GUI thread.
#include "ui/explorer/FileCompareLogic.h"

#include <QDialog>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class FileCompareView : public QDialog {
    Q_OBJECT
public:
    FileCompareView(const FileCompareRequest &request, QWidget *parent = nullptr);

    enum class State { loading, failed, identical, shown };
    State state() const { return m_state; }
    QString messageText() const;
    QString countsText() const;
    const QList<DiffFile> &files() const { return m_files; }

Q_SIGNALS:
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showMessage(const QString &symbol, const QString &text, const QColor &tint);
    void showDiff();

    FileCompareRequest m_request;
    State m_state = State::loading;
    bool m_started = false;
    QList<DiffFile> m_files;
    QLabel *m_counts = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_messageIcon = nullptr;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_hunks = nullptr;
};

} // namespace orv
