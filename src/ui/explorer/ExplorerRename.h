#pragma once
// The in-place rename of one item of an explorer pane: which item is being renamed,
// the text of its field and the message under it, what the field accepts while typing,
// which part of the name is preselected, and the checks of a commit. The rename itself
// is done by the caller. Plain value.
#include "files/FileItem.h"
#include "platform/Error.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace orv {

class ExplorerRename {
public:
    static QString refusedInsideArchiveText() { return QStringLiteral("Renomear não é suportado dentro de archives"); }
    static QString forbiddenCharactersText() { return QStringLiteral("Os caracteres / e : não são permitidos"); }

    bool isOpen() const { return m_itemId.has_value(); }
    std::optional<QString> itemId() const { return m_itemId; }
    QString text() const { return m_text; }
    std::optional<QString> error() const { return m_error; }

    // Opens the field with the whole name; an item inside an archive gives the refusal
    // text and opens nothing. Replaces an open rename of another item uncommitted.
    std::optional<QString> start(const FileItem &item);
    // A change typed or pasted into the field: "/", ":" and NUL are removed (with the
    // message), any other change clears the message. Gives the text the field keeps.
    QString edit(const QString &typed);
    // `text` without the characters a name may not hold.
    static QString cleaned(const QString &text);
    void close();

    // The base name before the last dot (UTF-16 offset and length), or nothing when the
    // name has no extension or nothing would be left before it.
    static std::optional<std::pair<int, int>> basenameSelection(const QString &name);

    enum class CommitOutcome { closedUnchanged, renamed, keptOpen };
    // Trims the text; an empty or unchanged name closes the field; a taken name keeps it
    // open with "Já existe um item chamado '<name>'"; otherwise `rename` is called and a
    // failure keeps it open with "Falha: " and its text.
    CommitOutcome commit(const FileItem &item, const std::function<bool(const QString &path)> &exists,
                         const std::function<Result<void>(const FileItem &, const QString &)> &rename);

private:
    std::optional<QString> m_itemId;
    QString m_text;
    std::optional<QString> m_error;
};

} // namespace orv
