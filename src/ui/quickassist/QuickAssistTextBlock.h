#pragma once
// Selectable plain text that grows with its content (optionally to at most a number of
// lines, then cut) and whose copies never carry the zero-width spaces that soft
// wrapping put into it. GUI thread.
#include <QTextEdit>

namespace orv {

class QuickAssistTextBlock : public QTextEdit {
    Q_OBJECT
public:
    // `maximumLines` 0: every line shows.
    QuickAssistTextBlock(const QString &text, qreal points, const QColor &color, int maximumLines = 0,
                         QWidget *parent = nullptr);

    void setBlockText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int m_maximumLines = 0;
};

} // namespace orv
