#pragma once
// Markdown shown as native widgets, without a web view: one entry per block of
// MarkdownBlocks (runs of text with inline formatting, headings, fenced code without
// wrapping, pipe tables cut after `maxTableRows` rows with a footer). Its look derives
// from `fontSize` and the theme's colours. A link opens only when it is an http, https or
// mailto address, through the desktop; any other address does nothing. GUI thread.
#include <QWidget>

namespace orv {

class MarkdownContentView : public QWidget {
    Q_OBJECT
public:
    MarkdownContentView(const QString &content, qreal fontSize, int maxTableRows, QWidget *parent = nullptr);

    // Builds the entries anew for another text.
    void setContent(const QString &content);
    const QString &content() const { return m_content; }

Q_SIGNALS:
    // A link was clicked, whether or not its address may open.
    void linkClicked(const QString &address);

private:
    void rebuild();
    QWidget *textEntry(const QString &run);
    QWidget *headingEntry(int level, const QString &text);
    QWidget *codeEntry(const QString &code);
    QWidget *tableEntry(const QStringList &headers, const QList<QStringList> &rows);

    QString m_content;
    qreal m_fontSize;
    int m_maxTableRows;
};

} // namespace orv
