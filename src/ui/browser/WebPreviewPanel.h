#pragma once
// A run's HTML shown as a small dark page under a header bar ("Visualização"), with a
// control that copies the HTML and one that closes the panel (the owner hides it).
// The page runs no JavaScript and reaches no local file; HTML of any size shows.
// GUI thread.
#include <QWidget>

#include <functional>

namespace orv {

class EditorPreviewWebView;

class WebPreviewPanel : public QWidget {
    Q_OBJECT
public:
    WebPreviewPanel(const QString &html, std::function<void()> onDismiss, QWidget *parent = nullptr);

    // The whole page: the fixed head with its style sheet, the HTML unchanged, the tail.
    static QString pageText(const QString &html);
    EditorPreviewWebView *page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_html;
    EditorPreviewWebView *m_page = nullptr;
};

} // namespace orv
