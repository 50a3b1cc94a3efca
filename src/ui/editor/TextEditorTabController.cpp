/*
 * Keeps the state behind one editor tab (status values, find bar, preview refresh, error text) and
 * passes the tab's commands to the buffer. Buffer events are copied into cached fields and
 * announced with changed(); caret moves and typing come in from the attached view. Finds in a
 * small file run at once over the view's text, while a big file is searched by workers over a
 * snapshot. The control object held for a running search also identifies it, so a result whose
 * control is no longer the current one is dropped. Single-shot timers merge bursts of edits, query
 * changes and outside file changes into one action.
 */
#include "ui/editor/TextEditorTabController.h"

#include "editor/BigFileEngine.h"
#include "editor/EditorBuffer.h"
#include "ui/editor/EditorFindLogic.h"
#include "ui/editor/FutureOnGui.h"

#include <QPlainTextEdit>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace orv {

TextEditorTabController::TextEditorTabController(std::shared_ptr<EditorBuffer> buffer, QObject *parent)
    : QObject(parent), m_buffer(std::move(buffer))
{
    // The cached values are read once here, because events report changes from the connection on
    // and not the state before it.
    m_lineEnding = m_buffer->lineEnding();
    m_encoding = m_buffer->encoding();
    m_byteSize = m_buffer->byteSize();
    m_lineCount = m_buffer->lineCount();
    m_isDirty = m_buffer->isDirty();
    m_isIndexing = m_buffer->isIndexing();
    connect(m_buffer.get(), &EditorBuffer::eventPublished, this, &TextEditorTabController::onBufferEvent);

    // Starting a running QTimer begins its interval anew, so a burst of starts ends in one timeout
    // after the last.
    for (QTimer *timer : {&m_previewTimer, &m_findCountTimer, &m_externalTimer})
        timer->setSingleShot(true);
    m_previewTimer.setInterval(kPreviewRefreshDelayMs);
    m_findCountTimer.setInterval(kFindCountDelayMs);
    m_externalTimer.setInterval(kExternalReloadDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, [this] {
        ++m_previewRefreshToken;
        Q_EMIT previewRefreshTokenChanged();
    });
    connect(&m_findCountTimer, &QTimer::timeout, this, &TextEditorTabController::countMatches);
    connect(&m_externalTimer, &QTimer::timeout, this, &TextEditorTabController::handleExternalFileChange);

    // Null for a small file. Otherwise it is the same object as m_buffer, and a non-null m_big
    // selects the worker path in the find methods.
    m_big = std::dynamic_pointer_cast<BigFileEngine>(m_buffer);
    // The find bar's progress follows a big file's search while one runs.
    m_findProgressTimer.setInterval(50);
    connect(&m_findProgressTimer, &QTimer::timeout, this, [this] {
        // The tick that finds no search running stops the timer but still emits, so the bar gets
        // to see that the progress is over.
        if (!m_bigFind && !m_bigCount)
            m_findProgressTimer.stop();
        Q_EMIT findBarChanged();
    });
}

TextEditorTabController::~TextEditorTabController()
{
    // The workers share ownership of their control and snapshot and may run on after the
    // controller; the raised flag tells them that the result is unwanted.
    dropBigSearches();
}

// Whatever the kind, the event ends in one changed() after the fields are updated, so listeners
// read the new state.
void TextEditorTabController::onBufferEvent(const EditorBufferEvent &event)
{
    using Kind = EditorBufferEvent::Kind;
    switch (event.kind) {
    case Kind::textReplaced:
    case Kind::fullReload:
        syncFromBuffer();
        schedulePreviewRefresh();
        if (m_big) {
            // What a running search or the match refer to is gone.
            dropBigSearches();
            m_bigMatch.reset();
            // Without this, countMatches would take the same query as already counted and keep the
            // number from the old text.
            m_bigCountedKey.clear();
        }
        break;
    case Kind::dirtyChanged:
        m_isDirty = event.dirty;
        break;
    case Kind::indexingProgress:
        m_isIndexing = true;
        m_indexingProgress = event.progress;
        break;
    case Kind::saveFailed:
        // Asked from the buffer, not assumed, since a failed save says nothing by itself about
        // unsaved edits.
        m_isDirty = m_buffer->isDirty();
        m_lastError = u"Falha ao salvar: "_s + event.message;
        break;
    case Kind::indexingComplete:
        m_isIndexing = false;
        // Line count and line ending are read again, now that the whole file has been gone
        // through.
        m_lineCount = m_buffer->lineCount();
        m_lineEnding = m_buffer->lineEnding();
        break;
    case Kind::savedToDisk:
        m_isDirty = false;
        m_byteSize = m_buffer->byteSize();
        // A text the old encoding cannot hold is saved as UTF-8: the bar must say so now.
        m_encoding = m_buffer->encoding();
        m_lineEnding = m_buffer->lineEnding();
        // The file on disk now holds this buffer's text, so an earlier outside change no longer
        // stands against it.
        m_externalChangeDetected = false;
        break;
    case Kind::externalChangeDetected:
        m_externalChangeDetected = true;
        break;
    }
    Q_EMIT changed();
}

// Emits nothing itself; its callers announce the new values, directly or through setLastError.
void TextEditorTabController::syncFromBuffer()
{
    m_lineCount = m_buffer->lineCount();
    m_isDirty = m_buffer->isDirty();
    m_byteSize = m_buffer->byteSize();
    m_lineEnding = m_buffer->lineEnding();
    m_encoding = m_buffer->encoding();
    m_isIndexing = m_buffer->isIndexing();
}

void TextEditorTabController::setCaret(int line, int column)
{
    // The caret is refreshed from several signals for one edit, so an unchanged position must not
    // cause another round of updates.
    if (line == m_caretLine && column == m_caretColumn)
        return;
    m_caretLine = line;
    m_caretColumn = column;
    Q_EMIT changed();
}

void TextEditorTabController::setPreviewMode(EditorPreviewMode mode)
{
    if (mode == m_previewMode)
        return;
    m_previewMode = mode;
    Q_EMIT previewModeChanged();
    Q_EMIT changed();
}

void TextEditorTabController::setShowingFindBar(bool showing)
{
    if (showing == m_isShowingFindBar)
        return;
    m_isShowingFindBar = showing;
    // The replace row cannot stay without the bar. Unlike closeFindBar, this leaves a running
    // search and the match count as they are.
    if (!showing)
        m_isShowingReplaceBar = false;
    Q_EMIT findBarChanged();
}

void TextEditorTabController::setShowingReplaceBar(bool showing)
{
    if (showing == m_isShowingReplaceBar)
        return;
    m_isShowingReplaceBar = showing;
    Q_EMIT findBarChanged();
}

// Stores the query and does not count; the old match count stands until scheduleFindCountUpdate or
// a find renews it.
void TextEditorTabController::setFindQuery(const QString &query)
{
    if (query == m_findQuery)
        return;
    m_findQuery = query;
    Q_EMIT findBarChanged();
}

void TextEditorTabController::setReplaceText(const QString &text)
{
    m_replaceText = text;
}

void TextEditorTabController::setFindRegex(bool regex)
{
    m_findRegex = regex;
    Q_EMIT findBarChanged();
}

void TextEditorTabController::setFindCaseSensitive(bool caseSensitive)
{
    m_findCaseSensitive = caseSensitive;
    Q_EMIT findBarChanged();
}

void TextEditorTabController::setLastError(std::optional<QString> error)
{
    // Emits even for an unchanged error: revert and handleExternalFileChange set other fields
    // first and rely on this signal to announce them.
    m_lastError = std::move(error);
    Q_EMIT changed();
}

void TextEditorTabController::dismissError()
{
    setLastError(std::nullopt);
}

void TextEditorTabController::noteError(const QString &message)
{
    setLastError(message);
}

void TextEditorTabController::chooseLineEnding(EditorLineEnding ending)
{
    m_buffer->setLineEnding(ending);
    m_lineEnding = ending;
    // The buffer decides whether the chosen ending makes the file differ from its saved state.
    m_isDirty = m_buffer->isDirty();
    Q_EMIT changed();
}

void TextEditorTabController::attach(QPlainTextEdit *textView)
{
    m_textView = textView;
    refreshCursorPosition();
}

void TextEditorTabController::toggleFindBar()
{
    setShowingFindBar(!m_isShowingFindBar);
}

void TextEditorTabController::showFindAndReplace()
{
    // Both flags are set before the one signal, so listeners do not see the bar without its
    // replace row in between.
    m_isShowingFindBar = true;
    m_isShowingReplaceBar = true;
    Q_EMIT findBarChanged();
}

QString TextEditorTabController::viewText() const
{
    // A find covers the whole file, not the head shown while it loads.
    m_buffer->finishLoading();
    // Read after finishLoading, because the end of a load may put another document into the view.
    // The result is a fresh copy of the whole text on each call.
    return m_textView ? m_textView->document()->toPlainText() : QString();
}

void TextEditorTabController::refreshCursorPosition()
{
    if (!m_textView)
        return;
    // The block's number and the position in it: no walk over the text.
    const QTextCursor cursor = m_textView->textCursor();
    const QTextBlock block = cursor.block();
    // Both numbers start at 1: position 12 in a block that starts at 10 gives column 3. A wrapped
    // line is still one block, and the column counts UTF-16 units.
    setCaret(block.blockNumber() + 1, std::max(cursor.position() - block.position() + 1, 1));
}

// Byte size, encoding and line ending are left alone here; they are renewed by a save, a
// replacement or a reload.
void TextEditorTabController::refreshStatusAfterEdit()
{
    m_lineCount = m_buffer->lineCount();
    m_isDirty = m_buffer->isDirty();
    refreshCursorPosition();
    schedulePreviewRefresh();
    Q_EMIT changed();
}

// Needs an attached view and a range inside the document. The caret ends up behind the match, with
// the anchor at its start.
void TextEditorTabController::select(qsizetype location, qsizetype length)
{
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(int(location));
    cursor.setPosition(int(location + length), QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
    m_textView->ensureCursorVisible();
}

void TextEditorTabController::findNext()
{
    findFromSelection(true);
}

void TextEditorTabController::findPrevious()
{
    findFromSelection(false);
}

// Going forward starts at the selection's end and going back at its start, so the current match is
// not found again: with 10 to 13 selected, the next find starts at 13 and the previous one at 10.
void TextEditorTabController::findFromSelection(bool forward)
{
    if (m_findQuery.isEmpty()) {
        m_findMatchCount.reset();
        Q_EMIT findBarChanged();
        return;
    }
    if (m_big) {
        // A press while a find runs goes on from the match that find lands on.
        if (m_bigFind)
            m_bigStepsQueued += forward ? 1 : -1;
        else
            startBigFind(forward);
        return;
    }
    if (!m_textView)
        return;
    // Fetched before the cursor, since finishing a load can replace the document and the cursor
    // with it.
    const QString text = viewText();
    const QTextCursor cursor = m_textView->textCursor();
    const EditorFindQuery query{m_findQuery, m_findRegex, m_findCaseSensitive};
    const auto match = forward ? EditorFindLogic::findNext(text, query, cursor.selectionEnd())
                               : EditorFindLogic::findPrevious(text, query, cursor.selectionStart());
    if (match) {
        select(match->location, match->length);
        countMatches();
    } else {
        // Zero means that nothing matches; an empty optional means that no count is known.
        m_findMatchCount = 0;
        Q_EMIT findBarChanged();
    }
}

// ---- Big files: finds and counts on a worker --------------------------------------------

std::optional<double> TextEditorTabController::findProgress() const
{
    // A find comes first when both run, as they share m_bigSearchBytes.
    const std::shared_ptr<BigFileSearchControl> &running = m_bigFind ? m_bigFind : m_bigCount;
    if (!running)
        return std::nullopt;
    if (m_bigSearchBytes <= 0)
        return 0.0;
    // With 25 of 100 bytes scanned this is 0.25; the clamp keeps an overrun from showing as more
    // than 1.
    return std::clamp(double(running->scanned.load()) / double(m_bigSearchBytes), 0.0, 1.0);
}

qint64 TextEditorTabController::bigSearchStart(bool forward) const
{
    // From the match when the caret is still on it (or its line is not known yet),
    // else from the start of the caret's line.
    if (m_bigMatch) {
        const std::optional<qint64> line = m_big->lineOfOffset(m_bigMatch->location);
        // For a match at 100 of length 5, forward starts at 105 and back at 100. An empty match at
        // 100 moves forward to 101, or the search would land on it again.
        if (!line || *line == m_caretLine)
            return forward ? m_bigMatch->end() + (m_bigMatch->length == 0 ? 1 : 0) : m_bigMatch->location;
    }
    const std::optional<EditorRange> range = m_big->lineByteRange(m_caretLine);
    return range ? range->location : 0;
}

// Must not be called while a find runs, since it replaces m_bigFind without cancelling it:
// findFromSelection queues a step in that case, and the callback resets m_bigFind before it starts
// the next. The snapshot keeps the worker independent of later edits.
void TextEditorTabController::startBigFind(bool forward)
{
    auto snapshot = m_big->snapshot();
    auto control = std::make_shared<BigFileSearchControl>();
    const BigFileFindQuery query{m_findQuery, m_findRegex, m_findCaseSensitive};
    const qint64 from = bigSearchStart(forward);
    m_bigFind = control;
    m_bigSearchBytes = snapshot->byteSize();
    QPointer<TextEditorTabController> self(this);
    whenReadyOnGui(QtConcurrent::run([snapshot, query, from, forward, control] {
                       return forward ? snapshot->findNext(query, from, control.get())
                                      : snapshot->findPrevious(query, from, control.get());
                   }),
                   [self, control](std::optional<EditorRange> found) {
                       // Fails when the search was dropped or another has taken its place; the
                       // answer then belongs to a query or text that no longer counts.
                       if (!self || self->m_bigFind != control)
                           return;
                       TextEditorTabController &c = *self;
                       c.m_bigFind.reset();
                       if (!found) {
                           // With no match to go on from, the queued steps are thrown away.
                           c.m_bigStepsQueued = 0;
                           c.m_bigMatch.reset();
                           c.m_findMatchCount = 0;
                           Q_EMIT c.findBarChanged();
                           return;
                       }
                       c.m_bigMatch = found;
                       Q_EMIT c.bigMatchChanged();
                       if (c.m_bigStepsQueued != 0) {
                           // One queued step is used up per search, towards zero: 3 becomes 2 and
                           // searches forward, -1 becomes 0 and searches back. bigSearchStart sees
                           // the match stored just above.
                           const bool next = c.m_bigStepsQueued > 0;
                           c.m_bigStepsQueued += next ? -1 : 1;
                           c.startBigFind(next);
                       } else {
                           // Counting waits until the queued steps are done; if this query has
                           // been counted already, the call returns at once.
                           c.countMatches();
                       }
                       Q_EMIT c.findBarChanged();
                   });
    m_findProgressTimer.start();
    Q_EMIT findBarChanged();
}

void TextEditorTabController::startBigCount()
{
    // An older count is told to stop, and its late answer is ignored because m_bigCount then holds
    // a different control.
    if (m_bigCount)
        m_bigCount->cancelled = true;
    auto snapshot = m_big->snapshot();
    auto control = std::make_shared<BigFileSearchControl>();
    const BigFileFindQuery query{m_findQuery, m_findRegex, m_findCaseSensitive};
    m_bigCount = control;
    m_bigSearchBytes = snapshot->byteSize();
    QPointer<TextEditorTabController> self(this);
    whenReadyOnGui(QtConcurrent::run([snapshot, query, control] { return snapshot->count(query, control.get()); }),
                   [self, control](qint64 n) {
                       if (!self || self->m_bigCount != control)
                           return;
                       self->m_bigCount.reset();
                       // The count is 64 bits wide and is capped at the largest int, not wrapped
                       // into a wrong or negative number.
                       self->m_findMatchCount = int(std::min<qint64>(n, std::numeric_limits<int>::max()));
                       Q_EMIT self->findBarChanged();
                   });
    m_findProgressTimer.start();
}

// Raises the flag for the worker and then lets go of the control, so the callback's comparison
// fails even if the worker has already finished. Emits nothing; callers that change the bar do so.
void TextEditorTabController::dropBigSearches()
{
    for (std::shared_ptr<BigFileSearchControl> *running : {&m_bigFind, &m_bigCount}) {
        if (*running)
            (*running)->cancelled = true;
        running->reset();
    }
    m_bigStepsQueued = 0;
}

void TextEditorTabController::cancelFind()
{
    // Returning early keeps a finished count: with nothing running there is nothing to take back.
    if (!m_bigFind && !m_bigCount)
        return;
    // A count stopped halfway says nothing; the next find or change of the query counts again.
    if (m_bigCount) {
        m_findMatchCount.reset();
        m_bigCountedKey.clear();
    }
    dropBigSearches();
    Q_EMIT findBarChanged();
}

void TextEditorTabController::countMatches()
{
    if (m_big) {
        if (m_findQuery.isEmpty()) {
            m_findMatchCount.reset();
            Q_EMIT findBarChanged();
            return;
        }
        // One count per query and document: a find that lands on a match keeps it.
        const QString key = m_findQuery + u'\x1F' + QString::number(int(m_findRegex)) + QString::number(int(m_findCaseSensitive));
        // For the query "foo" with regex on and case off, the key is "foo", the separator and
        // "10". It is stored before the count ends, so a repeated call does not start a second
        // one.
        if (key == m_bigCountedKey)
            return;
        m_bigCountedKey = key;
        m_findMatchCount.reset();
        // A find running takes the cores first; its answer asks for the count again.
        if (m_bigFind)
            m_bigCountedKey.clear();
        else
            startBigCount();
        Q_EMIT findBarChanged();
        return;
    }
    // A small file is counted here and now, over the whole text.
    if (m_findQuery.isEmpty() || !m_textView)
        m_findMatchCount.reset();
    else
        m_findMatchCount = EditorFindLogic::count(viewText(), {m_findQuery, m_findRegex, m_findCaseSensitive});
    Q_EMIT findBarChanged();
}

void TextEditorTabController::scheduleFindCountUpdate()
{
    // Typing on pushes the count back, while an emptied query clears the number without waiting.
    m_findCountTimer.stop();
    if (m_findQuery.isEmpty()) {
        m_findMatchCount.reset();
        Q_EMIT findBarChanged();
        return;
    }
    m_findCountTimer.start();
}

// The query and the replacement text stay for the next opening. The key is cleared because the
// dropped count may not have finished.
void TextEditorTabController::closeFindBar()
{
    dropBigSearches();
    m_bigCountedKey.clear();
    m_isShowingFindBar = false;
    m_isShowingReplaceBar = false;
    m_findMatchCount.reset();
    m_findCountTimer.stop();
    Q_EMIT findBarChanged();
}

void TextEditorTabController::replaceCurrent()
{
    if (m_findQuery.isEmpty() || !m_textView)
        return;
    const QTextCursor cursor = m_textView->textCursor();
    // The selection is taken as the text to replace, as findNext leaves it. With nothing selected,
    // the call just moves to the next match.
    if (cursor.hasSelection()) {
        const EditorRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        if (const auto replaced = m_buffer->replaceRange(range, m_replaceText, m_buffer->undoStack()); !replaced) {
            setLastError(replaced.error());
            return;
        }
        // The view edits the same document; the caret goes after the new text.
        QTextCursor after(m_textView->document());
        // Placed behind the replacement so that findNext does not search inside it: replacing "a"
        // at 5 with "aa" puts the caret at 7.
        after.setPosition(int(range.location + m_replaceText.size()));
        m_textView->setTextCursor(after);
    }
    findNext();
}

void TextEditorTabController::replaceAll()
{
    if (m_findQuery.isEmpty())
        return;
    // Refused here with a message, before the buffer is asked for anything.
    if (m_big && m_big->isIndexing()) {
        setLastError(BigFileEngine::editsWaitForIndexText());
        return;
    }
    // The bar shows the number returned by the replacement in place of a match count.
    m_findMatchCount =
        m_buffer->replaceAll(m_findQuery, m_replaceText, m_findRegex, m_findCaseSensitive, m_buffer->undoStack());
    syncFromBuffer();
    Q_EMIT findBarChanged();
    Q_EMIT changed();
}

// Sets just the error text; the clean state, size and encoding come in through the savedToDisk
// event.
void TextEditorTabController::save()
{
    if (const auto saved = m_buffer->save(); !saved)
        setLastError(u"Falha ao salvar: "_s + saved.error());
    else
        setLastError(std::nullopt);
}

void TextEditorTabController::revert()
{
    // On failure the cached values and the outside-change mark stay as they were, and the error is
    // shown.
    if (const auto reverted = m_buffer->revert(); !reverted) {
        setLastError(u"Falha ao recarregar: "_s + reverted.error());
        return;
    }
    syncFromBuffer();
    m_externalChangeDetected = false;
    setLastError(std::nullopt);
}

void TextEditorTabController::schedulePreviewRefresh()
{
    m_previewTimer.start();
}

void TextEditorTabController::scheduleExternalReload(std::function<EditorOutsideChange::Action()> classify)
{
    // The classifier is kept and called when the timer ends, so it judges the file as it is then.
    // Within a burst, the last one given is used.
    m_classify = std::move(classify);
    m_externalTimer.start();
}

void TextEditorTabController::noteOutsideChangeProblem(const QString &message)
{
    m_externalChangeDetected = true;
    // An empty message keeps the error already shown and raises the mark alone.
    if (!message.isEmpty())
        m_lastError = message;
    Q_EMIT changed();
}

void TextEditorTabController::handleExternalFileChange()
{
    if (!m_classify)
        return;
    // Taken before m_classify runs, because the classifier can itself report a problem; comparing
    // afterwards shows whether a new error came from this call.
    const std::optional<QString> errorBefore = m_lastError;
    using Action = EditorOutsideChange::Action;
    switch (m_classify()) {
    case Action::ignore:
        return;
    case Action::fileGone:
        m_externalChangeDetected = true;
        setLastError(EditorOutsideChange::fileGoneText());
        return;
    case Action::conflict:
        m_externalChangeDetected = true;
        Q_EMIT changed();
        return;
    case Action::reload:
        // A failed reload was reported while it ran (noteOutsideChangeProblem).
        if (m_lastError != errorBefore && m_externalChangeDetected)
            return;
        // The buffer already holds the reloaded text, so what remains is to copy its state and
        // clear the mark and the error.
        syncFromBuffer();
        m_externalChangeDetected = false;
        setLastError(std::nullopt);
        return;
    }
}

} // namespace orv

#include "moc_TextEditorTabController.cpp"
