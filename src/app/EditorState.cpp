/*
 * Maps each file tab to its open buffer, opening lazily and closing when the tab goes or shows
 * another path. Requests from the prompt, the share text and the agent's tool all end in
 * editorBuffer, so they work on the same buffer as the view. A failed opening leaves its text in
 * m_openErrors until a later opening succeeds or the buffer is released. Changes on disk come in
 * through handleOutsideChange, which reverts, reloads or reports a conflict.
 */
#include "app/EditorState.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/TabListState.h"
#include "editor/EditorBuffer.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorContextBuilder.h"
#include "editor/PreviewKind.h"
#include "models/TerminalTab.h"
#include "platform/OrvLog.h"
#include "platform/PathText.h"

#include <QDir>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// A tab whose kind opens one file holds that file's buffer.
bool tabEditsFile(const AppState &state, const TerminalTab &tab)
{
    return state.tabKinds().kind(tab.tabMode).prompt.subject == TabSubject::file;
}
} // namespace

namespace {
// Handles "~" and a leading "~/": "~/a.txt" becomes the home path plus "/a.txt", since mid(1)
// keeps the slash. Other forms, such as "~user/a.txt", come back unchanged.
QString expandTilde(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}
} // namespace

EditorState::EditorState(AppState &state, EditorDocumentLook look, QObject *parent)
    : QObject(parent), m_state(state), m_look(look)
{
    // A buffer goes with its tab, and with the file when the tab shows another one.
    connect(&m_state.tabList(), &TabListState::tabsChanged, this, [this] {
        // A copy of the keys, because releaseBuffer removes entries from m_buffers during the
        // loop.
        const QList<QUuid> open = m_buffers.keys();
        for (const QUuid &id : open) {
            const std::optional<TerminalTab> tab = m_state.tabList().tab(id);
            const auto buffer = m_buffers.value(id);
            if (!tab || !tabEditsFile(m_state, *tab) || !tab->editorFilePath
                || (buffer && buffer->filePath() != *tab->editorFilePath))
                releaseBuffer(id);
        }
    });
}

// Closes the buffers without emitting bufferReleased, unlike releaseBuffer.
EditorState::~EditorState()
{
    for (const auto &buffer : std::as_const(m_buffers))
        if (buffer)
            buffer->close();
}

// The result points into the state's tab list, so don't keep it across a change of that list.
const TerminalTab *EditorState::findTab(const QUuid &tabId) const
{
    for (const TerminalTab &tab : m_state.tabs())
        if (tab.id == tabId)
            return &tab;
    return nullptr;
}

std::shared_ptr<EditorBuffer> EditorState::openBuffer(const QUuid &tabId) const
{
    return m_buffers.value(tabId);
}

std::optional<QString> EditorState::openError(const QUuid &tabId) const
{
    const auto found = m_openErrors.constFind(tabId);
    return found == m_openErrors.cend() ? std::nullopt : std::optional<QString>(*found);
}

std::shared_ptr<EditorBuffer> EditorState::editorBuffer(const QUuid &tabId)
{
    if (auto buffer = m_buffers.value(tabId))
        return buffer;
    const TerminalTab *tab = findTab(tabId);
    if (!tab || !tabEditsFile(m_state, *tab) || !tab->editorFilePath)
        return nullptr;
    auto made = EditorBufferFactory::makeBuffer(*tab->editorFilePath, m_look);
    // A failure is not cached as a buffer: the error text is stored and the next request tries the
    // file again.
    if (!made) {
        const QString description = made.error().description();
        qCWarning(OrvLog::general, "Falha ao abrir editor %s: %s", qUtf8Printable(*tab->editorFilePath),
                  qUtf8Printable(description));
        m_openErrors.insert(tabId, description);
        return nullptr;
    }
    m_openErrors.remove(tabId);
    m_buffers.insert(tabId, *made);
    return *made;
}

std::expected<bool, QString> EditorState::reloadEditorFromDisk(const QUuid &tabId)
{
    const TerminalTab *tab = findTab(tabId);
    if (!tab || !tabEditsFile(m_state, *tab) || !tab->editorFilePath)
        return false;
    // The old buffer is closed before the new one is opened. If the opening fails, the tab is left
    // without a buffer and openBuffer returns null until a later request succeeds.
    if (auto old = m_buffers.take(tabId))
        old->close();
    auto made = EditorBufferFactory::makeBuffer(*tab->editorFilePath, m_look);
    if (!made) {
        m_openErrors.insert(tabId, made.error().description());
        return std::unexpected(made.error().description());
    }
    m_openErrors.remove(tabId);
    m_buffers.insert(tabId, *made);
    // The new buffer is in place and the token raised before anyone is notified, so listeners see
    // both together. A first reload takes the token from 0 to 1.
    m_state.tabList().bumpEditorBufferReloadToken(tabId);
    const int token = editorBufferReloadToken(tabId);
    m_state.notifyTabsChanged();
    Q_EMIT bufferReloaded(tabId, token);
    return true;
}

void EditorState::navigateImageViewer(const QUuid &tabId, const QString &path)
{
    const TerminalTab *tab = findTab(tabId);
    // The check is on the new path, not on what the tab shows now: a path that is no image is
    // ignored.
    if (!tab || !tabEditsFile(m_state, *tab) || PreviewKinds::from(path) != PreviewKind::image)
        return;
    const QString folder = PathText::parentPath(path);
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text; "/a/b.png" gives
    // "b.png".
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    m_state.tabList().update(tabId, [&](TerminalTab &t) {
        t.editorFilePath = path;
        t.currentDirectory = folder;
        t.title = name;
    });
    m_state.recordRecentDirectory(folder);
    // Listeners of the tab list then compare paths, and a buffer still open on the previous
    // picture is released there.
    m_state.notifyTabsChanged();
}

int EditorState::editorBufferReloadToken(const QUuid &tabId) const
{
    return int(m_state.tabList().editorBufferReloadToken(tabId));
}

void EditorState::releaseBuffer(const QUuid &tabId)
{
    m_openErrors.remove(tabId);
    // Taken out of the hash before the signal, so a slot that asks openBuffer already gets null. A
    // tab without an open buffer emits nothing.
    if (auto buffer = m_buffers.take(tabId)) {
        buffer->close();
        Q_EMIT bufferReleased(tabId);
    }
}

EditorOutsideChange::Action EditorState::handleOutsideChange(const QUuid &tabId)
{
    // Looks up an open buffer without opening one: a tab that has not read its file has nothing to
    // reconcile.
    const auto buffer = m_buffers.value(tabId);
    if (!buffer)
        return EditorOutsideChange::Action::ignore;
    const auto action = EditorOutsideChange::classify(*buffer);
    switch (action) {
    case EditorOutsideChange::Action::ignore:
        break;
    case EditorOutsideChange::Action::fileGone:
        Q_EMIT outsideChangeConflict(tabId, EditorOutsideChange::fileGoneText());
        break;
    case EditorOutsideChange::Action::conflict:
        // The buffer's own signal tells those who follow the buffer, the second one those who
        // follow this object. The empty message marks a plain conflict; a missing file or a failed
        // reload comes with text.
        Q_EMIT buffer->eventPublished(
            EditorBufferEvent::simple(EditorBufferEvent::Kind::externalChangeDetected));
        Q_EMIT outsideChangeConflict(tabId, QString());
        break;
    case EditorOutsideChange::Action::reload: {
        // The small engine reloads in place (its view keeps its document); the big one
        // is opened again, which gives the tab a new buffer.
        std::expected<void, QString> done;
        if (buffer->engine() == EditorBuffer::Engine::small) {
            done = buffer->revert();
        } else {
            const auto reloaded = reloadEditorFromDisk(tabId);
            if (!reloaded)
                done = std::unexpected(reloaded.error());
        }
        if (!done)
            Q_EMIT outsideChangeConflict(tabId, u"Falha ao recarregar do disco: "_s + done.error());
        break;
    }
    }
    return action;
}

std::shared_ptr<EditorBuffer> EditorState::resolveBuffer(const std::optional<QString> &path)
{
    const QList<TerminalTab> &tabs = m_state.tabs();
    // A given path must match a tab exactly after tilde expansion. There is no fallback to the
    // active tab, so an edit meant for one file cannot land in another.
    if (path) {
        const QString wanted = expandTilde(*path);
        for (const TerminalTab &tab : tabs)
            if (tabEditsFile(m_state, tab) && tab.editorFilePath == wanted)
                return editorBuffer(tab.id);
        return nullptr;
    }
    // If the active tab edits a file its result is final, even when null because the file could
    // not be opened; the loop below runs when the active tab is of another kind.
    if (const auto active = m_state.activeTab(); active && tabEditsFile(m_state, *active))
        return editorBuffer(active->id);
    for (const TerminalTab &tab : tabs)
        if (tabEditsFile(m_state, tab))
            return editorBuffer(tab.id);
    return nullptr;
}

QString EditorState::promptBlock(const TerminalTab &tab, const QString &label, int maxContentBytes)
{
    // A tab without a path, or one whose file fails to open, passes a null buffer on to the
    // builder.
    const auto buffer = tab.editorFilePath ? editorBuffer(tab.id) : nullptr;
    return EditorContextBuilder::formatForPrompt(tab.editorFilePath, buffer.get(), label, maxContentBytes);
}

std::optional<QString> EditorState::fullTextForShare(const TerminalTab &tab)
{
    const auto buffer = tab.editorFilePath ? editorBuffer(tab.id) : nullptr;
    return EditorContextBuilder::fullTextForShare(tab.editorFilePath, buffer.get());
}

} // namespace orv

#include "moc_EditorState.cpp"
