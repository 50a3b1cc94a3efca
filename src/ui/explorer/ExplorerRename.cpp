#include "ui/explorer/ExplorerRename.h"

#include "ui/explorer/ExplorerPaths.h"

namespace orv {

std::optional<QString> ExplorerRename::start(const FileItem &item)
{
    if (item.archiveOrigin)
        return refusedInsideArchiveText();
    m_itemId = item.id;
    m_text = item.name;
    m_error.reset();
    return std::nullopt;
}

QString ExplorerRename::edit(const QString &typed)
{
    QString cleaned;
    cleaned.reserve(typed.size());
    bool removed = false;
    for (const QChar c : typed) {
        if (c == u'/' || c == u':' || c == QChar(0)) {
            removed = true;
            continue;
        }
        cleaned.append(c);
    }
    m_text = cleaned;
    if (removed)
        m_error = forbiddenCharactersText();
    else
        m_error.reset();
    return cleaned;
}

void ExplorerRename::close()
{
    m_itemId.reset();
    m_text.clear();
    m_error.reset();
}

std::optional<std::pair<int, int>> ExplorerRename::basenameSelection(const QString &name)
{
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
    const QString newName = m_text.trimmed();
    if (newName.isEmpty() || newName == item.name) {
        close();
        return CommitOutcome::closedUnchanged;
    }
    const QString destination = ExplorerPaths::parentOf(item.path) + u'/' + newName;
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
