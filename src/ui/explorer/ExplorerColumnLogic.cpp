#include "ui/explorer/ExplorerColumnLogic.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orv {

QList<ColumnEntry> ExplorerColumnLogic::contents(const QString &folder, bool showHidden)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return {};
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden)
        filters |= QDir::Hidden;
    const QFileInfoList infos = dir.entryInfoList(filters, QDir::NoSort);
    QList<ColumnEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        // The entry itself decides: a link to a folder is not a folder here.
        const bool isDir = info.isDir() && !info.isSymLink();
        entries.append({info.absoluteFilePath(), info.fileName(), isDir});
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const ColumnEntry &a, const ColumnEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return collator.compare(a.name, b.name) < 0;
    });
    return entries;
}

void ExplorerColumnLogic::reset(const QString &root)
{
    m_path = {root};
    m_selection.clear();
}

std::optional<QString> ExplorerColumnLogic::selectionIn(const QString &folder) const
{
    const auto found = m_selection.constFind(folder);
    if (found == m_selection.cend())
        return std::nullopt;
    return *found;
}

bool ExplorerColumnLogic::select(const QString &url, const QString &folder, int level, bool isDirectory,
                                 bool commandHeld)
{
    if (commandHeld)
        return false;
    m_selection.insert(folder, url);
    const QStringList before = m_path;
    if (m_path.size() > level + 1) {
        for (qsizetype i = level + 1; i < m_path.size(); ++i)
            m_selection.remove(m_path.at(i));
        m_path = m_path.mid(0, level + 1);
    }
    if (isDirectory)
        m_path.append(url);
    return m_path != before;
}

std::optional<QString> ExplorerColumnLogic::previewTarget(const std::function<bool(const QString &)> &isDirectory) const
{
    if (m_path.isEmpty())
        return std::nullopt;
    const auto last = selectionIn(m_path.last());
    if (!last || isDirectory(*last))
        return std::nullopt;
    return last;
}

} // namespace orv
