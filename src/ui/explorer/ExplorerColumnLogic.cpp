/*
 * Lists folders for the columns and keeps the chain of open ones. contents() is static and touches
 * no members, so it can run on a worker thread. The rest works on m_path, the open folders from
 * left to right, and m_selection, the entry last clicked in each folder. reset() comes first to
 * give the root; select() then shortens or extends the chain, and previewTarget() looks at its
 * last folder.
 */
#include "ui/explorer/ExplorerColumnLogic.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orv {

namespace {

// Case-insensitive, with runs of digits compared by their value ("9" before "10").
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).sliced(i, ei - i);
            QStringView db = QStringView(b).sliced(j, ej - j);
            // Leading zeros are dropped but one digit is kept, so "007" becomes "7" and "0" stays.
            while (da.size() > 1 && da.front() == u'0')
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.sliced(1);
            // Without leading zeros the longer run is the larger number: "9" sorts before "10".
            // Nothing is converted to an integer, so a run of any length cannot overflow.
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // The texts agree so far, and the one with something left sorts later: "a" before "a1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace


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
    // The C locale's collator knows neither case folding nor numbers.
    const bool plain = collator.locale().language() == QLocale::C;
    // Names that compare equal, such as "a1" and "A01" under naturalCompare(), keep the order in
    // which they were listed.
    std::stable_sort(entries.begin(), entries.end(), [&collator, plain](const ColumnEntry &a, const ColumnEntry &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return (plain ? naturalCompare(a.name, b.name) : collator.compare(a.name, b.name)) < 0;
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
    // With A, B and C open, a click at level 0 keeps A and forgets what was clicked in B and C. If
    // the click was on folder D, the chain becomes A, D.
    if (m_path.size() > level + 1) {
        for (qsizetype i = level + 1; i < m_path.size(); ++i)
            m_selection.remove(m_path.at(i));
        m_path = m_path.mid(0, level + 1);
    }
    if (isDirectory)
        m_path.append(url);
    // Clicking the folder that is already open as the last column removes and appends it again, so
    // the chain is equal and the answer is false.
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
