#pragma once
// The breadcrumb of a terminal tab's folder: one button per folder from the root down;
// choosing one reports that folder. The terminal pane uses it without an edit button,
// a trailing file or drop targets. GUI thread only.
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace orv {

class TerminalPathBar : public QWidget {
    Q_OBJECT
public:
    explicit TerminalPathBar(QWidget *parent = nullptr);

    void setDirectory(const QString &directory);
    QString directory() const { return m_directory; }
    // The segments' titles, root first.
    QStringList segmentTitles() const;
    QList<QToolButton *> segmentButtons() const { return m_buttons; }

Q_SIGNALS:
    void navigateRequested(const QString &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A deep folder that does not fit loses its outermost segments first, so the
    // current folder always shows.
    void fitToWidth();

    QString m_directory;
    QHBoxLayout *m_row = nullptr;
    QList<QToolButton *> m_buttons;
    QList<QWidget *> m_chevrons; // before every segment but the first
};

} // namespace orv
