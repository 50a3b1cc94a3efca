#pragma once
// What an editor tab shows: the image viewer for a picture, the editor for any other
// file whose buffer opens, and the cannot-open screen (the path, the reason, "Tentar
// novamente" and "Fechar Aba") otherwise. The editor face stacks the preview toolbar
// (for previewable files), the find bar, the editor and/or the preview, and the status
// bar; it owns the tab's controller and file watcher and is made anew when the tab's
// buffer is replaced (its identity is the tab and its reload token). GUI thread.
#include "editor/PreviewKind.h"
#include "models/TerminalTab.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QStackedLayout;
class QToolButton;

namespace orv {

class PreviewImageCache;
class ThumbnailCache;

class EditorBuffer;
class EditorState;
class EditorFileWatcher;
class EditorFindReplaceBar;
class EditorPreviewWebView;
class EditorStatusBar;
class ImagePreviewView;
class TabOperations;
class TextEditorTabController;

class TextEditorTabContent : public QWidget {
    Q_OBJECT
public:
    // `previews`: the decoded pictures of the preview's pages.
    TextEditorTabContent(EditorState &editors, const QUuid &tabId, std::shared_ptr<EditorBuffer> buffer,
                         std::shared_ptr<PreviewImageCache> previews, QWidget *parent = nullptr);
    ~TextEditorTabContent() override;

    TextEditorTabController &controller() const { return *m_controller; }
    PreviewKind previewKind() const { return m_kind; }
    EditorPreviewWebView *preview() const { return m_preview; }
    EditorFindReplaceBar *findBar() const { return m_findBar; }
    EditorStatusBar *statusBar() const { return m_statusBar; }
    QWidget *editorView() const { return m_editorView; }
    EditorFileWatcher *watcher() const { return m_watcher; }

    // The text the preview renders: the whole text, or for a big file its lines read in
    // chunks of 512 until `maxChars` characters are gathered.
    QString currentPreviewText(qsizetype maxChars) const;
    // Gives the keyboard to the editor.
    void focusEditor();

private:
    void layoutForMode();
    void renderPreview();
    void refreshBanner();
    void refreshFindBar();
    void startWatcher();

    EditorState &m_editors;
    QUuid m_tabId;
    std::shared_ptr<EditorBuffer> m_buffer;
    PreviewKind m_kind = PreviewKind::none;
    TextEditorTabController *m_controller = nullptr;
    EditorFileWatcher *m_watcher = nullptr;
    QList<QToolButton *> m_modeButtons;
    EditorFindReplaceBar *m_findBar = nullptr;
    QWidget *m_findDivider = nullptr;
    QWidget *m_editorArea = nullptr;
    QWidget *m_editorView = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_previewDivider = nullptr;
    EditorPreviewWebView *m_preview = nullptr;
    EditorStatusBar *m_statusBar = nullptr;
};

class TextEditorTabView : public QWidget {
    Q_OBJECT
public:
    // `thumbnails`: the image viewer's carousel pictures; `previews`: the decoded pictures
    // of the preview's pages.
    // `tabs`: "Fechar Aba" of the cannot-open screen.
    TextEditorTabView(TabOperations &tabs, EditorState &editors, ThumbnailCache &thumbnails,
                      std::shared_ptr<PreviewImageCache> previews, const TerminalTab &tab, QWidget *parent = nullptr);
    ~TextEditorTabView() override;

    // The tab changed (its file, its reload): shows what it needs now.
    void follow(const TerminalTab &tab);

    TextEditorTabContent *content() const;
    ImagePreviewView *imageViewer() const;
    // The face now shown (content, viewer or the cannot-open screen).
    QWidget *face() const { return m_face; }

private:
    void refresh();
    void show(QWidget *face);
    QWidget *cannotOpenScreen();

    TabOperations &m_tabs;
    EditorState &m_editors;
    ThumbnailCache &m_thumbnails;
    std::shared_ptr<PreviewImageCache> m_previews;
    TerminalTab m_tab;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_face = nullptr;
    QPointer<TextEditorTabContent> m_content;
    QPointer<ImagePreviewView> m_image;
    int m_contentToken = -1;
};

} // namespace orv
