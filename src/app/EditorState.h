#pragma once
// The open buffer of every editor tab, made on first request through the buffer
// factory, replaced by a reload from disk (which bumps the tab's reload token, the
// identity of the tab's editor content), released with the tab. Also the image
// viewer's move to another picture and the buffer the agent's editor tool edits (the
// composition root points the tools' editor bridge here). A GUI-thread object.
#include "editor/EditorDocumentLook.h"
#include "editor/EditorOutsideChange.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

namespace orv {

class AppState;
class EditorBuffer;
struct TerminalTab;

class EditorState : public QObject {
    Q_OBJECT
public:
    // `look`: how the editor views show a document, built into each one opened.
    explicit EditorState(AppState &state, EditorDocumentLook look = {}, QObject *parent = nullptr);
    ~EditorState() override;

    // The tab's buffer, opened on first request for an editor tab with a file path;
    // nothing for other tabs or when the file cannot be opened (logged).
    std::shared_ptr<EditorBuffer> editorBuffer(const QUuid &tabId);
    // The buffer if it is already open; never opens one.
    std::shared_ptr<EditorBuffer> openBuffer(const QUuid &tabId) const;
    // The last opening error of the tab ("Arquivo não encontrado: …"), if any.
    std::optional<QString> openError(const QUuid &tabId) const;
    // Closes the tab's buffer and opens the file again; the error is the user text.
    // False for a tab that is no editor tab with a path.
    std::expected<bool, QString> reloadEditorFromDisk(const QUuid &tabId);
    // Shows another picture of the folder in an image tab.
    void navigateImageViewer(const QUuid &tabId, const QString &path);
    // Starts at 0; +1 per reload from disk.
    int editorBufferReloadToken(const QUuid &tabId) const;
    // Closes and forgets the tab's buffer (the tab went away).
    void releaseBuffer(const QUuid &tabId);

    // The reaction to the watcher's notice for the tab: nothing for an own save,
    // the small engine reverted in place or the big one reloaded when clean, and
    // outsideChangeConflict / the gone text otherwise. Returns what it decided.
    EditorOutsideChange::Action handleOutsideChange(const QUuid &tabId);

    // The buffer the agent's editor tool edits: of the editor tab showing `path`
    // (tilde expanded), else with no path the active editor tab's, else the first's.
    std::shared_ptr<EditorBuffer> resolveBuffer(const std::optional<QString> &path);
    // The prompt block of an editor tab (opens its buffer if needed).
    QString promptBlock(const TerminalTab &tab, const QString &label, int maxContentBytes);
    std::optional<QString> fullTextForShare(const TerminalTab &tab);

Q_SIGNALS:
    void bufferReloaded(const QUuid &tabId, int token);
    // The file changed on disk while the buffer has unsaved edits, or it is gone.
    void outsideChangeConflict(const QUuid &tabId, const QString &message);
    void bufferReleased(const QUuid &tabId);

private:
    const TerminalTab *findTab(const QUuid &tabId) const;
    AppState &m_state;
    EditorDocumentLook m_look;
    QHash<QUuid, std::shared_ptr<EditorBuffer>> m_buffers;
    QHash<QUuid, int> m_reloadTokens;
    QHash<QUuid, QString> m_openErrors;
};

} // namespace orv
