#include "ui/editor/SmallFileEditorView.h"

#include "ui/editor/FutureOnGui.h"

#include "editor/EditorBuffer.h"
#include "editor/EditorLanguage.h"
#include "editor/SmallFileEngine.h"
#include "platform/DelayTimer.h"
#include "ui/base/ScaledFont.h"
#include "ui/editor/EditorColouring.h"
#include "ui/editor/EditorLineNumberGutter.h"
#include "ui/editor/TextEditorTabController.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// With the horizontal scroll bar off, a word longer than the line has to break inside itself, or
// its end could not be reached.
constexpr QTextOption::WrapMode kWordWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

QFont editorFont()
{
    return scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 13);
}

// QPlainTextEdit refuses a document whose layout is not a QPlainTextDocumentLayout, so the layout
// is put in before a view sees the document. The document owns it.
void addEditorLayout(QTextDocument *document)
{
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(kWordWrap);
    document->setDefaultTextOption(option);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
}

} // namespace

EditorDocumentLook SmallFileEditorView::documentLook()
{
    return {&editorFont, &addEditorLayout};
}

// ---- The text view ----------------------------------------------------------------------

OrvEditorTextView::OrvEditorTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(u"editorText"_s);
}

// Shift is not looked at for S and Alt is needed for F with Shift: Ctrl+Shift+S gives 1,
// Ctrl+Alt+S gives 0, Ctrl+Shift+F gives 0 and Ctrl+Alt+Shift+F gives 3.
int OrvEditorTextView::hookFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return 0;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (key == Qt::Key_S && !alt)
        return 1;
    if (key == Qt::Key_F && !alt && !shift)
        return 2;
    if (key == Qt::Key_F && alt)
        return 3;
    return 0;
}

bool OrvEditorTextView::event(QEvent *event)
{
    // Before the window's shortcuts: these keys belong to the editor while it has focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // firing a shortcut; keyPressEvent then asks the same hookFor and runs the hook.
        if (hookFor(key->key(), key->modifiers()) != 0) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void OrvEditorTextView::keyPressEvent(QKeyEvent *event)
{
    const int hook = hookFor(event->key(), event->modifiers());
    // A null pointer means the key is not a hook and goes to the base class; a pointer to an empty
    // function still means the key is taken.
    const std::function<void()> *action = hook == 1 ? &onCommandS : hook == 2 ? &onCommandF : hook == 3 ? &onCommandShiftF : nullptr;
    if (action) {
        if (*action)
            (*action)();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- The view ---------------------------------------------------------------------------

SmallFileEditorView::SmallFileEditorView(TextEditorTabController &controller, SmallFileEngine &engine,
                                         QWidget *parent, TimerSource *timers)
    : QWidget(parent),
      m_controller(controller),
      m_engine(engine),
      m_colourTimer(std::make_unique<DelayTimer>(this, [this] { applyColouring(); }, timers))
{
    setObjectName(u"smallFileEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_text = new OrvEditorTextView(this);
    if (engine.isLoading()) {
        // The file's first lines until the document is built; nothing to edit in them.
        auto *head = new QTextDocument(this);
        head->setDocumentLayout(new QPlainTextDocumentLayout(head));
        head->setPlainText(engine.loadingHead());
        m_text->setDocument(head);
        m_text->setReadOnly(true);
    } else {
        QTextDocument *document = engine.document();
        // A document that already has the plain-text layout keeps it, since a new one would mean
        // laying out the text again.
        if (!qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout()))
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        m_text->setDocument(document);
    }
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(kWordWrap);
    // A bar that is there from the start keeps the text width constant, so lines do not rewrap
    // when the text outgrows the view.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setTabChangesFocus(false);
    m_text->setFont(editorFont());
    m_text->document()->setDocumentMargin(8);
    m_text->setGutterWidth(EditorLineNumberGutter::kWidth);
    column->addWidget(m_text);

    m_gutter = new EditorLineNumberGutter(m_text);
    // The gutter follows the viewport itself: a view laid out while hidden gets its text
    // view's real size only when shown, long after this view's own resize.
    m_text->viewport()->installEventFilter(this);
    // Placed once by hand; after this the event filter places it whenever the viewport moves or
    // changes size.
    placeGutter();
    // The gutter itself, not this view: the text view still asks for updates while the
    // base class takes the window down, after this view's own part is gone.
    connect(m_text, &QPlainTextEdit::updateRequest, m_gutter, [gutter = m_gutter] { gutter->update(); });

    m_colourTimer->setInterval(std::chrono::milliseconds(kColouringDelayMs));

    // Edits made through the engine (replace, revert) show at once: the view shares
    // the document. Only the user's own typing tells the controller about an edit.
    connect(&engine, &EditorBuffer::eventPublished, this, [this](const EditorBufferEvent &event) {
        // The other event kinds, such as indexing progress or a changed dirty flag, leave the text
        // as it is.
        if (event.kind != EditorBufferEvent::Kind::textReplaced && event.kind != EditorBufferEvent::Kind::fullReload)
            return;
        scheduleColouring();
        m_gutter->update();
        m_controller.refreshCursorPosition();
    });
    connect(m_text, &QPlainTextEdit::textChanged, &m_controller, [this] {
        if (!m_colouringNow)
            m_controller.refreshStatusAfterEdit();
    });
    connect(m_text, &QPlainTextEdit::cursorPositionChanged, &m_controller,
            [this] { m_controller.refreshCursorPosition(); });

    // The hooks hold a weak pointer, so a key pressed after the controller is gone does nothing.
    QPointer<TextEditorTabController> weak(&m_controller);
    m_text->onCommandS = [weak] {
        if (weak)
            weak->save();
    };
    m_text->onCommandF = [weak] {
        if (weak)
            weak->toggleFindBar();
    };
    m_text->onCommandShiftF = [weak] {
        if (weak)
            weak->showFindAndReplace();
    };
    m_controller.attach(m_text);
    if (engine.isLoading()) {
        connect(&engine, &SmallFileEngine::loaded, this, &SmallFileEditorView::attachDocument);
        // A key or a drop on the head finishes the load first and then edits the file.
        m_text->installEventFilter(this);
    } else {
        attachDocument();
    }
}

// Reached from the constructor for a finished document, or from the engine's loaded signal. The
// flag lets the body run once, so signals are not connected twice.
void SmallFileEditorView::attachDocument()
{
    if (m_attached)
        return;
    m_attached = true;
    QTextDocument *document = m_engine.document();
    if (m_text->document() != document) {
        // The head is the start of the document's text: caret, selection and scroll
        // stay where they were.
        const QTextCursor before = m_text->textCursor();
        // Anchor and position are kept apart so that a selection made backwards stays backwards.
        // They are read before setDocument, which gives the widget a new cursor.
        const int anchor = before.anchor();
        const int position = before.position();
        const int scroll = m_text->verticalScrollBar()->value();
        QTextDocument *head = m_text->document();
        if (!qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout()))
            document->setDocumentLayout(new QPlainTextDocumentLayout(document));
        // Setting even an equal font would lay out the whole document again.
        if (document->defaultFont() != m_text->font())
            document->setDefaultFont(m_text->font());
        m_text->setDocument(document);
        m_text->setReadOnly(false);
        // characterCount includes the final paragraph separator: "abc" counts 4, so the last valid
        // position is 3 and a saved position of 5 becomes 3.
        const int end = document->characterCount() - 1;
        QTextCursor after(document);
        after.setPosition(std::min(anchor, end));
        after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
        m_text->setTextCursor(after);
        // Comes after the caret, so that any scrolling caused by placing it is undone.
        m_text->verticalScrollBar()->setValue(scroll);
        // Deleted later, not at once, because the swap can happen while a key or drop event for
        // the text view is still being handled.
        if (head && head->parent() == this)
            head->deleteLater();
    }

    // For plain text or a text over the limit m_colouring stays null, and scheduleColouring and
    // applyColouring then do no colouring for the life of the view.
    const EditorLanguage language = EditorLanguages::from(m_engine.fileExtension());
    if (language != EditorLanguage::plainText &&
        document->characterCount() <= EditorSyntaxHighlighter::kMaxColouredLength) {
        // Created without a document; the first accepted result in applyColouring attaches it,
        // with dirty notifications suppressed.
        m_colouring = new EditorColouring(nullptr);
        m_colouring->setParent(this);
    }
    // Painting colours marks the blocks changed too; those are no edits.
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (m_colouringNow || (removed == 0 && added == 0))
            return;
        scheduleColouring();
        m_gutter->update();
    });
    m_gutter->update();
    applyColouring();
}

SmallFileEditorView::~SmallFileEditorView()
{
    // Stopped first so that no colouring run starts during teardown. m_colouringNow then stays up,
    // because the text view is a child that outlives this body and its textChanged handler reads
    // the flag.
    m_colourTimer->stop();
    // The document lives on with the engine; the view's colours leave with it.
    if (m_colouring) {
        m_colouringNow = true;
        m_engine.withSuppressedDirtyNotifications([this] { m_colouring->setDocument(nullptr); });
    }
}

bool SmallFileEditorView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: once finishLoading has returned, it goes on to the text view.
    // DragEnter is in the list because a read-only view would turn the drag down and no drop would
    // follow. The viewport is watched too, since a scroll area gets its drops there.
    if (!m_attached && (watched == m_text || watched == m_text->viewport())) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::Drop:
            m_engine.finishLoading();
            break;
        default:
            break;
        }
    }
    if (watched == m_text->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeGutter();
    return QWidget::eventFilter(watched, event);
}

void SmallFileEditorView::placeGutter()
{
    // The viewport's left margin is the gutter's width, so with no frame the viewport starts at
    // kWidth and the gutter at 0.
    const QRect viewport = m_text->viewport()->geometry();
    m_gutter->setGeometry(viewport.left() - EditorLineNumberGutter::kWidth, viewport.top(),
                          EditorLineNumberGutter::kWidth, viewport.height());
}

void SmallFileEditorView::scheduleColouring()
{
    if (m_colouring)
        m_colourTimer->start();
}

void SmallFileEditorView::applyColouring()
{
    // Counted before the checks, so a run that ends early counts as well.
    ++m_colouringRuns;
    if (!m_colouring)
        return;
    QTextDocument *document = m_engine.document();
    // A text that has grown past the limit loses its colours, but m_colouring is kept: a later run
    // on a shorter text attaches it again.
    if (document->characterCount() > EditorSyntaxHighlighter::kMaxColouredLength) {
        m_colouringNow = true;
        m_engine.withSuppressedDirtyNotifications([this] { m_colouring->setDocument(nullptr); });
        m_colouringNow = false;
        return;
    }
    // A result must pass two checks. The ticket drops a run overtaken by a newer one: if run 2 has
    // started, the result of run 1 finds 2 and leaves. The revision drops a result whose text has
    // changed since, even if no newer run has begun; its spans would sit at the wrong positions.
    const quint64 ticket = ++m_colourTicket;
    const int revision = document->revision();
    const EditorLanguage language = EditorLanguages::from(m_engine.fileExtension());
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    // The worker gets the text by value, copied here on the GUI thread, and never touches the view
    // or the document. The pointer tells the callback whether the view still exists.
    QPointer<SmallFileEditorView> self(this);
    // The rules run over the whole text off the GUI thread; the newest result wins.
    auto future = QtConcurrent::run([text = document->toPlainText(), language] {
        return EditorSyntaxHighlighter::spans(text, language);
    });
    whenReadyOnGui(future, [self, ticket, revision, dark](std::vector<EditorColorSpan> spans) {
        if (!self || ticket != self->m_colourTicket || revision != self->m_engine.document()->revision())
            return;
        self->m_colouringNow = true;
        self->m_engine.withSuppressedDirtyNotifications([&] {
            // No document is set on the first run, or after a run that found the text too long.
            if (!self->m_colouring->document())
                self->m_colouring->setDocument(self->m_engine.document());
            self->m_colouring->setSpans(std::move(spans), revision, dark);
        });
        self->m_colouringNow = false;
        self->m_gutter->update();
    });
}

} // namespace orv

#include "moc_SmallFileEditorView.cpp"
