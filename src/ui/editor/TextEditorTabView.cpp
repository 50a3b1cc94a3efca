/*
 * Builds the widgets of an editor tab and swaps them as the tab's file or buffer changes. The
 * outer view's refresh() picks one face from the path and the editor state, and show() puts it in
 * the stack and drops the one before. The inner content joins one controller to the find bar,
 * editor, preview and status bar: user actions go into the controller, and its signals come back
 * to methods that read its state again. File watcher notices pass through the controller to the
 * editor state, and a bufferReloaded signal from there makes the outer view check whether its
 * content is still current.
 */
#include "ui/editor/TextEditorTabView.h"

#include "app/EditorState.h"
#include "app/TabOperations.h"
#include "editor/BigFileEngine.h"
#include "editor/EditorBuffer.h"
#include "editor/EditorFileWatcher.h"
#include "editor/EditorPreviewRenderer.h"
#include "editor/SmallFileEngine.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"
#include "ui/editor/BigFileEditorView.h"
#include "ui/editor/EditorFindReplaceBar.h"
#include "ui/editor/EditorPreviewWebView.h"
#include "ui/editor/EditorStatusBar.h"
#include "ui/editor/ImagePreviewView.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/editor/TextEditorTabController.h"
#include "ui/tabs/TabFallbackScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Character limits for one render, smaller in split mode, where the preview is redone beside a
// live editor. They also bound how much is read from a buffer that has no full text to give.
constexpr qsizetype kSplitPreviewChars = 400'000;
constexpr qsizetype kFullPreviewChars = 2'000'000;
constexpr qint64 kPreviewLineChunk = 512;

QString previewKindName(PreviewKind kind)
{
    switch (kind) {
    case PreviewKind::markdown: return u"Markdown"_s;
    case PreviewKind::html: return u"HTML"_s;
    case PreviewKind::json: return u"JSON"_s;
    case PreviewKind::table: return u"CSV"_s;
    case PreviewKind::image: return u"Imagem"_s;
    case PreviewKind::none: return {};
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
}

// The error strip over the bottom of the editor: a rounded card with the text and "OK".
class EditorErrorBanner : public QWidget {
public:
    explicit EditorErrorBanner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"editorErrorBanner"_s);
        auto *row = new QHBoxLayout(this);
        // 8 of the 16 pixels lie outside the card, which paintEvent insets by 8; the other 8 are
        // its inner padding.
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setPixmap(symbolPixmap(u"exclamationmark.triangle.fill"_s, 14, OrvTheme::red(), devicePixelRatioF()));
        row->addWidget(icon);
        text = new QLabel(this);
        text->setObjectName(u"editorErrorText"_s);
        // Messages can hold file names or parser output, so characters such as < must show as they
        // are and not be read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(scaledFont(QFont(), 12));
        row->addWidget(text, 1);
        ok = new QPushButton(u"OK"_s, this);
        ok->setObjectName(u"editorErrorOk"_s);
        ok->setFlat(true);
        row->addWidget(ok);
        // With a vertical Maximum policy the banner never grows past its size hint, so it stays a
        // strip over the editor.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    QLabel *text = nullptr;
    QPushButton *ok = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A 400 by 60 widget gets a 384 by 44 card; the rest stays unpainted and shows the editor
        // below.
        paintGlassCard(p, QRectF(rect()).adjusted(8, 8, -8, -8), 8);
    }
};

} // namespace

// ---- Editor face ------------------------------------------------------------------------

TextEditorTabContent::TextEditorTabContent(EditorState &editors, const QUuid &tabId,
                                           std::shared_ptr<EditorBuffer> buffer,
                                           std::shared_ptr<PreviewImageCache> previews, QWidget *parent)
    : QWidget(parent), m_editors(editors), m_tabId(tabId), m_buffer(std::move(buffer))
{
    setObjectName(u"editorTabContent"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Made before the other children, because the mode buttons, find bar, editor view and status
    // bar are all built on it.
    m_controller = new TextEditorTabController(m_buffer, this);
    // A buffer without a path gets no kind, and then neither the toolbar nor the preview is
    // created, so m_preview stays null.
    m_kind = m_buffer->filePath().isEmpty() ? PreviewKind::none : PreviewKinds::from(m_buffer->filePath());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (m_kind != PreviewKind::none) {
        auto *toolbar = new QWidget(this);
        toolbar->setObjectName(u"editorPreviewToolbar"_s);
        toolbar->setFixedHeight(30);
        auto *row = new QHBoxLayout(toolbar);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(10);
        auto *segments = new QHBoxLayout;
        segments->setSpacing(0);
        // The order must match the values of EditorPreviewMode: layoutForMode() checks the button
        // whose index equals the mode, so index 1 has to be split.
        const std::array modes{std::tuple{EditorPreviewMode::edit, u"Editar"_s, u"pencil"_s},
                               std::tuple{EditorPreviewMode::split, u"Split"_s, u"rectangle.split.2x1"_s},
                               std::tuple{EditorPreviewMode::preview, u"Preview"_s, u"eye"_s}};
        for (const auto &[mode, title, symbol] : modes) {
            auto *button = new QToolButton(toolbar);
            button->setObjectName(u"editorMode_"_s + title);
            button->setToolTip(title);
            button->setIcon(symbolIcon(symbol));
            button->setCheckable(true);
            button->setAutoExclusive(true);
            button->setChecked(mode == m_controller->previewMode());
            // A plain copy for the lambda to keep, since `mode` is only a binding into the local
            // array.
            const EditorPreviewMode chosen = mode;
            connect(button, &QToolButton::clicked, m_controller, [this, chosen] { m_controller->setPreviewMode(chosen); });
            segments->addWidget(button);
            m_modeButtons << button;
        }
        row->addLayout(segments);
        row->addStretch(1);
        auto *kindName = new QLabel(previewKindName(m_kind), toolbar);
        kindName->setObjectName(u"editorPreviewKind"_s);
        kindName->setFont(scaledFont(QFont(), 11));
        OrvTheme::setTextColor(kindName, OrvTheme::textSecondary());
        row->addWidget(kindName);
        column->addWidget(toolbar);
        column->addWidget(dividerLine(Qt::Horizontal, this));
    }

    m_findBar = new EditorFindReplaceBar(*m_controller, this, this);
    column->addWidget(m_findBar);
    m_findDivider = dividerLine(Qt::Horizontal, this);
    column->addWidget(m_findDivider);

    auto *area = new QWidget(this);
    auto *areaRow = new QHBoxLayout(area);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    m_editorArea = new QWidget(area);
    auto *layers = new QGridLayout(m_editorArea);
    layers->setContentsMargins(0, 0, 0, 0);
    // The engine tag vouches for the static_cast. The big view takes shared ownership of its
    // engine, hence the pointer cast. Any other buffer gets a label, so m_editorView is never null
    // for the layout below.
    if (m_buffer->engine() == EditorBuffer::Engine::small) {
        m_editorView = new SmallFileEditorView(*m_controller, static_cast<SmallFileEngine &>(*m_buffer), m_editorArea);
    } else if (auto big = std::dynamic_pointer_cast<BigFileEngine>(m_buffer)) {
        m_editorView = new BigFileEditorView(*m_controller, big, m_editorArea);
    } else {
        auto *label = new QLabel(u"Tipo de buffer não suportado"_s, m_editorArea);
        label->setAlignment(Qt::AlignCenter);
        OrvTheme::setTextColor(label, OrvTheme::textSecondary());
        m_editorView = label;
    }
    layers->addWidget(m_editorView, 0, 0);
    // Shares the grid cell of the editor view and is created after it, so it stacks on top; the
    // bottom alignment keeps it from filling the cell.
    auto *banner = new EditorErrorBanner(m_editorArea);
    connect(banner->ok, &QPushButton::clicked, m_controller, &TextEditorTabController::dismissError);
    m_banner = banner;
    layers->addWidget(m_banner, 0, 0, Qt::AlignBottom);
    areaRow->addWidget(m_editorArea, 1);
    m_previewDivider = dividerLine(Qt::Vertical, area);
    areaRow->addWidget(m_previewDivider);
    if (m_kind != PreviewKind::none) {
        m_preview = new EditorPreviewWebView(std::move(previews), area);
        // The same stretch as the editor area, so split mode weighs both sides alike and a hidden
        // side leaves its room to the other.
        areaRow->addWidget(m_preview, 1);
    }
    column->addWidget(area, 1);
    column->addWidget(dividerLine(Qt::Horizontal, this));
    m_statusBar = new EditorStatusBar(*m_controller, this);
    column->addWidget(m_statusBar);

    // ⌘S and ⌘F anywhere in the tab (the find field too); the text view takes its own first.
    const auto tabShortcut = [this](const QKeySequence &keys, auto action) {
        auto *shortcut = new QShortcut(keys, this);
        // Active only while the focus is in this tab, so the same keys in another tab of the
        // window don't become ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_controller, action);
    };
    tabShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { m_controller->save(); });
    tabShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { m_controller->toggleFindBar(); });
    tabShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), [this] { m_controller->showFindAndReplace(); });

    connect(m_controller, &TextEditorTabController::changed, this, &TextEditorTabContent::refreshBanner);
    connect(m_controller, &TextEditorTabController::findBarChanged, this, &TextEditorTabContent::refreshFindBar);
    connect(m_controller, &TextEditorTabController::previewModeChanged, this, &TextEditorTabContent::layoutForMode);
    connect(m_controller, &TextEditorTabController::previewRefreshTokenChanged, this,
            &TextEditorTabContent::renderPreview);
    // The editor state signals for every tab, so each content picks out its own id.
    connect(&m_editors, &EditorState::outsideChangeConflict, this,
            [this](const QUuid &tabId, const QString &message) {
                if (tabId == m_tabId)
                    m_controller->noteOutsideChangeProblem(message);
            });

    // The controller starts with the find bar closed and refreshFindBar() runs only on a signal,
    // so the first state is set by hand here. The two calls after it do the same for the mode and
    // the banner.
    m_findBar->hide();
    m_findDivider->hide();
    layoutForMode();
    refreshBanner();
    startWatcher();
}

TextEditorTabContent::~TextEditorTabContent()
{
    // Stopped while this object is still whole; the watcher is a child and is deleted only later,
    // by the base destructor.
    if (m_watcher)
        m_watcher->stop();
}

void TextEditorTabContent::startWatcher()
{
    const QString path = m_buffer->filePath();
    // Without a path there is nothing to watch, and a second call keeps the first watcher.
    if (path.isEmpty() || m_watcher)
        return;
    m_watcher = new EditorFileWatcher(path, this);
    // The reaction runs later and may outlive this content, so it holds a guarded controller
    // pointer, the editor state and a copy of the id, but not `this`. The editor state must
    // outlive it.
    QPointer<TextEditorTabController> controller(m_controller);
    EditorState *editor = &m_editors;
    const QUuid tabId = m_tabId;
    const auto react = [controller, editor, tabId] {
        if (controller)
            controller->scheduleExternalReload([editor, tabId] { return editor->handleOutsideChange(tabId); });
    };
    // Waits for the next turn of the event loop, so the reaction doesn't run inside the watcher's
    // own signal.
    connect(m_watcher, &EditorFileWatcher::changed, this, [react] { QTimer::singleShot(0, react); });
    m_watcher->start();
    // A change made while no watcher looked (the tab was in the background) counts too.
    react();
}

void TextEditorTabContent::layoutForMode()
{
    // Without a preview the editor must stay visible, whatever mode the controller holds.
    const EditorPreviewMode mode = m_kind == PreviewKind::none ? EditorPreviewMode::edit : m_controller->previewMode();
    m_editorArea->setVisible(mode != EditorPreviewMode::preview);
    m_previewDivider->setVisible(mode == EditorPreviewMode::split);
    if (m_preview)
        m_preview->setVisible(mode != EditorPreviewMode::edit);
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i)
        m_modeButtons.at(i)->setChecked(int(i) == int(mode));
    // Renders are skipped in edit mode, so the page may be out of date when the preview appears.
    if (mode != EditorPreviewMode::edit)
        renderPreview();
}

QString TextEditorTabContent::currentPreviewText(qsizetype maxChars) const
{
    // A file still loading previews its head; the end of the load renders it again.
    if (const auto *small = qobject_cast<const SmallFileEngine *>(m_buffer.get()); small && small->isLoading())
        return small->loadingHead();
    // The whole text comes back even when it is longer than `maxChars`; the caller hands the same
    // limit to the renderer.
    if (std::optional<QString> whole = m_buffer->fullText())
        return *whole;
    QString text;
    // Split mode reserves its full 400,000 characters; full preview reserves 1,048,576 and grows
    // only if the text needs more.
    text.reserve(std::min<qsizetype>(maxChars, 1'048'576));
    for (qint64 line = 1; line <= m_buffer->lineCount(); line += kPreviewLineChunk) {
        const QStringList chunk = m_buffer->lines(line, kPreviewLineChunk);
        // An empty read ends the loop even if the line count promises more.
        if (chunk.isEmpty())
            break;
        for (const QString &l : chunk) {
            text += l;
            text += u'\n';
            // Checked after a whole line and its newline, so the result can pass the limit: with a
            // limit of 10 and lines of 6 characters, the size goes 7, 14, and 14 is returned.
            if (text.size() >= maxChars)
                return text;
        }
    }
    return text;
}

void TextEditorTabContent::renderPreview()
{
    // Refresh tokens can arrive in edit mode too; the work is left to layoutForMode() when the
    // preview is shown again.
    if (!m_preview || m_kind == PreviewKind::none || m_controller->previewMode() == EditorPreviewMode::edit)
        return;
    const qsizetype maxChars =
        m_controller->previewMode() == EditorPreviewMode::split ? kSplitPreviewChars : kFullPreviewChars;
    // Black has lightness 0 and gives a dark page, white has 1 and gives a light one.
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QString path = m_buffer->filePath();
    const auto output = EditorPreviewRenderer::render(currentPreviewText(maxChars), m_kind,
                                                      path.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(path)),
                                                      dark, maxChars);
    m_preview->setContent(output, m_kind == PreviewKind::markdown);
}

void TextEditorTabContent::refreshBanner()
{
    // The constructor stores nothing but an EditorErrorBanner in m_banner, which the cast relies
    // on.
    auto *banner = static_cast<EditorErrorBanner *>(m_banner);
    const auto &error = m_controller->lastError();
    banner->setVisible(error.has_value());
    if (error)
        banner->text->setText(*error);
}

void TextEditorTabContent::refreshFindBar()
{
    const bool showing = m_controller->isShowingFindBar();
    // Read before setVisible(), so that focus moves only when the bar opens or closes and not on a
    // signal that leaves it as it was.
    const bool wasShowing = m_findBar->isVisible();
    m_findBar->setVisible(showing);
    m_findDivider->setVisible(showing);
    if (showing && !wasShowing)
        m_findBar->focusFindField();
    if (!showing && wasShowing)
        focusEditor();
}

void TextEditorTabContent::focusEditor()
{
    // The small-file view hands focus to its inner text view, while the big-file view takes it
    // itself. The label of an unsupported buffer gets none.
    if (auto *small = qobject_cast<SmallFileEditorView *>(m_editorView))
        small->textView()->setFocus();
    else if (auto *big = qobject_cast<BigFileEditorView *>(m_editorView))
        big->setFocus();
}

// ---- The tab ----------------------------------------------------------------------------

TextEditorTabView::TextEditorTabView(TabOperations &tabs, EditorState &editors, ThumbnailCache &thumbnails,
                                     std::shared_ptr<PreviewImageCache> previews, const TerminalTab &tab, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_editors(editors), m_thumbnails(thumbnails), m_previews(std::move(previews)),
      m_tab(tab)
{
    setObjectName(u"textEditorTab"_s);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Reads m_tab when the signal comes, so it stays right after follow() has switched tabs. The
    // token in the signal is ignored because refresh() asks for the current one.
    connect(&m_editors, &EditorState::bufferReloaded, this, [this](const QUuid &tabId, int) {
        if (tabId == m_tab.id)
            refresh();
    });
    refresh();
}

TextEditorTabView::~TextEditorTabView() = default;

TextEditorTabContent *TextEditorTabView::content() const
{
    return m_content;
}

ImagePreviewView *TextEditorTabView::imageViewer() const
{
    return m_image;
}

void TextEditorTabView::follow(const TerminalTab &tab)
{
    // Stored first, since refresh() takes the path and id from m_tab.
    m_tab = tab;
    refresh();
}

void TextEditorTabView::show(QWidget *face)
{
    // Without this check the face would be added and then removed and deleted as its own
    // predecessor.
    if (m_face == face)
        return;
    QWidget *old = m_face;
    m_face = face;
    // The new face is current before the old one leaves, so the stack is never empty in between.
    // Adding it also gives it a parent.
    m_stack->addWidget(face);
    m_stack->setCurrentWidget(face);
    if (old) {
        m_stack->removeWidget(old);
        // Deferred because the old face may be the sender: "Tentar novamente" gets here while its
        // button is still handling the click.
        old->deleteLater();
    }
}

void TextEditorTabView::refresh()
{
    const std::optional<QString> &path = m_tab.editorFilePath;
    // Decided by the path alone, before any buffer is asked for, so a picture never opens one
    // here.
    if (path && PreviewKinds::from(*path) == PreviewKind::image) {
        // Moving from one picture to the next keeps the viewer and only changes its path.
        if (m_image) {
            m_image->setPath(*path);
            return;
        }
        EditorState *editors = &m_editors;
        const QUuid id = m_tab.id;
        auto *viewer = new ImagePreviewView(m_thumbnails, *path, [editors, id](const QString &next) {
            editors->navigateImageViewer(id, next);
        });
        m_image = viewer;
        // Cleared by hand, since the old content lives on until its deferred deletion and would
        // otherwise still pass for the current one.
        m_content = nullptr;
        show(viewer);
        return;
    }
    std::shared_ptr<EditorBuffer> buffer = m_editors.editorBuffer(m_tab.id);
    if (!buffer) {
        m_content = nullptr;
        m_image = nullptr;
        m_contentToken = -1;
        show(cannotOpenScreen());
        return;
    }
    const int token = m_editors.editorBufferReloadToken(m_tab.id);
    // The content is kept only if it is alive and both token and buffer match, which preserves the
    // caret and find state in its controller. If token 3 is shown and the editor state now says 4,
    // a new content is built.
    if (m_content && token == m_contentToken && &m_content->controller().buffer() == buffer.get())
        return;
    auto *content = new TextEditorTabContent(m_editors, m_tab.id, buffer, m_previews);
    m_content = content;
    m_image = nullptr;
    m_contentToken = token;
    show(content);
    // Focus is given once the event loop runs again, after the switch is done. With the content as
    // context, the call is dropped if it is deleted first.
    QTimer::singleShot(0, content, [content] { content->focusEditor(); });
}

QWidget *TextEditorTabView::cannotOpenScreen()
{
    auto *screen = new TabFallbackScreen(u"doc.text"_s, u"Não foi possível abrir o arquivo"_s);
    screen->setObjectName(u"editorCannotOpen"_s);
    const QColor secondary = withAlpha(OrvTheme::textSecondary(), 0.8);
    // The path and the reason are each optional, so the screen may show both, one or neither.
    if (m_tab.editorFilePath)
        screen->addDetail(*m_tab.editorFilePath, 11, secondary, 420, true);
    if (const std::optional<QString> error = m_editors.openError(m_tab.id))
        screen->addDetail(*error, 11, OrvTheme::red(), 420);
    TabOperations *tabs = &m_tabs;
    const TerminalTab tab = m_tab;
    // Retrying makes sense only with a path. It asks the editor state for the buffer again, and
    // another failure replaces this screen with a new one.
    if (tab.editorFilePath) {
        QPushButton *retry = screen->addButton(u"Tentar novamente"_s, true);
        connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
    }
    QPushButton *close = screen->addButton(u"Fechar Aba"_s, false);
    connect(close, &QPushButton::clicked, this, [tabs, id = tab.id] { tabs->closeTab(id, false); });
    return screen;
}

} // namespace orv

#include "moc_TextEditorTabView.cpp"
