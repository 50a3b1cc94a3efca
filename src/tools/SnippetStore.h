#pragma once
// The texts the user keeps for reuse, newest made first, in snippets.json of the data
// folder. Loaded once; every change saves the whole list off the GUI thread. A file that
// cannot be read is kept as it is and never written in this run (the writer tells the
// user); the changes then live in memory only.
//
// A GUI-thread object.
#include "models/Snippet.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ClipboardHistoryStore;
class StoreWriter;

class SnippetStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kTitleFromBody = 40;

    // `clipboard` puts a copied body on the clipboard without recording it.
    SnippetStore(const QString &filePath, StoreWriter &writer, ClipboardHistoryStore &clipboard,
                 QObject *parent = nullptr);
    ~SnippetStore() override;

    const QList<Snippet> &snippets() const { return m_snippets; }
    bool fileIsUnreadable() const;
    QString filePath() const;

    // None for a blank body; a blank title becomes the body's first 40 characters.
    std::optional<Snippet> add(const QString &title, const QString &body, const std::optional<QUuid> &workspaceId);
    void remove(const QUuid &id);
    std::optional<Snippet> snippet(const QUuid &id) const;
    // Title, body and tags folded for case and accents hold the query; an empty query
    // answers every snippet.
    QList<Snippet> search(const QString &query) const;
    void copyToClipboard(const QUuid &id);

    void flush();

Q_SIGNALS:
    void snippetsChanged();

private:
    void load();
    void persist();

    ClipboardHistoryStore &m_clipboard;
    QList<Snippet> m_snippets;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
