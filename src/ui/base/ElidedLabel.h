#pragma once
// A plain-text label that fits its text to its width: lines wrap anywhere (a long path
// has no word breaks), and beyond `maximumLines` the text is cut with an ellipsis at
// the start, middle or end. The cut is redone on every resize; fullText() keeps the
// whole text. GUI thread only.
#include <QLabel>
#include <QString>

namespace orv {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    ElidedLabel(const QString &text, Qt::TextElideMode mode, int maximumLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);
    // 0: no limit, the text wraps onto as many lines as it needs.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }

    // The text as it fits `width` pixels in `font`; pure, for tests and reuse.
    static QString fitted(const QString &text, const QFont &font, int width, Qt::TextElideMode mode,
                          int maximumLines);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refit();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
    int m_maximumLines = 1;
};

} // namespace orv
