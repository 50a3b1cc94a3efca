/*
 * Holds the state of one rename field: start() opens it, edit() filters each change, and commit()
 * either closes it or leaves it open with an error. The disk is reached only through the two
 * functions given to commit().
 */
#include "ui/explorer/ExplorerRename.h"

#include "ui/explorer/ExplorerPaths.h"

namespace orv {

std::optional<QString> ExplorerRename::start(const FileItem &item)
{
    // A refusal returns before any field is touched, so a rename already open stays open.
    if (item.archiveOrigin)
        return refusedInsideArchiveText();
    m_itemId = item.id;
    m_text = item.name;
    m_error.reset();
    return std::nullopt;
}

QString ExplorerRename::cleaned(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'/' && c != u':' && c != QChar(0))
            kept.append(c);
    }
    return kept;
}

QString ExplorerRename::edit(const QString &typed)
{
    m_text = cleaned(typed);
    // cleaned() only removes characters, so a different length means that something was dropped.
    if (m_text.size() != typed.size())
        m_error = forbiddenCharactersText();
    else
        m_error.reset();
    return m_text;
}

void ExplorerRename::close()
{
    m_itemId.reset();
    m_text.clear();
    m_error.reset();
}

std::optional<std::pair<int, int>> ExplorerRename::basenameSelection(const QString &name)
{
    // "a.txt" selects {0, 1}; "archive.tar.gz" has its last dot at 11 and selects "archive.tar". A
    // name that ends in a dot selects nothing.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot (".bashrc") or no dot: no extension, the field keeps its default.
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    const int n = int(dot);
    if (n < 1)
        return std::nullopt;
    return std::pair{0, n};
}

ExplorerRename::CommitOutcome
ExplorerRename::commit(const FileItem &item, const std::function<bool(const QString &path)> &exists,
                       const std::function<Result<void>(const FileItem &, const QString &)> &rename)
{
    // The item is not compared with the stored id, so the caller must pass the one being renamed.
    // Only this local copy is trimmed; the field keeps its spaces if it stays open.
    const QString newName = m_text.trimmed();
    if (newName.isEmpty() || newName == item.name) {
        close();
        return CommitOutcome::closedUnchanged;
    }
    const QString destination = ExplorerPaths::parentOf(item.path) + u'/' + newName;
    // Checked before renaming, so a taken name never reaches `rename`. The error stays until the
    // next edit(), start(), close() or failed commit.
    if (exists(destination)) {
        m_error = QStringLiteral("Já existe um item chamado '%1'").arg(newName);
        return CommitOutcome::keptOpen;
    }
    if (auto done = rename(item, newName); !done) {
        m_error = QStringLiteral("Falha: ") + done.error().message;
        return CommitOutcome::keptOpen;
    }
    close();
    return CommitOutcome::renamed;
}

} // namespace orv
