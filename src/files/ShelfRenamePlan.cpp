/*
 * Works out new names for a list of files and marks those that cannot be used, only looking at the
 * disk. make() builds one entry per path, each with its own check, then compares the destinations
 * with one another, which has to wait until the last entry exists. executableMappings() turns the
 * finished plan into renames and gives none while an entry has an issue.
 */
#include "files/ShelfRenamePlan.h"

#include "models/ShelfItem.h"
#include "platform/LocalizedStrings.h"
#include "platform/TextFolding.h"

#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace orv {

QString rawValue(ShelfRenameIssue issue)
{
    switch (issue) {
    case ShelfRenameIssue::invalidName:
        return u"invalidName"_s;
    case ShelfRenameIssue::destinationExists:
        return u"destinationExists"_s;
    case ShelfRenameIssue::duplicateDestination:
        return u"duplicateDestination"_s;
    }
    return {};
}

std::optional<ShelfRenameIssue> shelfRenameIssueFrom(const QString &raw)
{
    // Searches through rawValue(), so both directions share one table; a new issue has to join
    // this list too.
    for (ShelfRenameIssue i : {ShelfRenameIssue::invalidName, ShelfRenameIssue::destinationExists,
                               ShelfRenameIssue::duplicateDestination}) {
        if (rawValue(i) == raw)
            return i;
    }
    return std::nullopt;
}

QString message(ShelfRenameIssue issue)
{
    switch (issue) {
    case ShelfRenameIssue::invalidName:
        return localized("shelf.rename.issue.invalidName");
    case ShelfRenameIssue::destinationExists:
        return localized("shelf.rename.issue.destinationExists");
    case ShelfRenameIssue::duplicateDestination:
        return localized("shelf.rename.issue.duplicateDestination");
    }
    return {};
}

namespace {

bool invalidRenameName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u".." || name.contains(u'/') || name.contains(u':'))
        return true;
    // Counted in UTF-8 bytes, not characters: 128 times “é” is 256 bytes and too long.
    if (name.toUtf8().size() > 255)
        return true;
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

ShelfRenameEntry makeRenameEntry(const QString &source, int index, const ShelfRenameOptions &options)
{
    const QString folder = source.section(u'/', 0, -2);
    const QString last = source.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // “.bashrc” (dot at 0) and “notes.” (dot at the end) have no extension; “a.tar.gz” splits into
    // “a.tar” and “gz”.
    const bool hasExtension = dot > 0 && dot < last.size() - 1;
    const QString base = hasExtension ? last.left(dot) : last;
    const QString extension = hasExtension ? last.mid(dot + 1) : QString();
    QString name = options.prefix + base + options.suffix;
    if (options.includesSequence)
        name += u' ' + ShelfRenamePlan::sequenceText(index, options);
    if (hasExtension)
        name += u'.' + extension;
    // A file that keeps its name is no conflict with itself. Another existing name is, even one
    // that a file in the same batch is about to give up.
    ShelfRenameEntry entry{source, folder + u'/' + name, std::nullopt};
    if (invalidRenameName(name))
        entry.issue = ShelfRenameIssue::invalidName;
    else if (entry.destination != source && (QFileInfo::exists(entry.destination) || QFileInfo(entry.destination).isSymLink()))
        entry.issue = ShelfRenameIssue::destinationExists;
    return entry;
}

} // namespace

QString ShelfRenamePlan::sequenceText(int index, const ShelfRenameOptions &options)
{
    const int width = std::clamp(options.sequencePadding, 1, 8);
    // 64 bits, so a start near the int limit cannot overflow. Start 1 and index 4 give “05” at
    // width 2; 100 stays “100”, as the width only pads.
    const qint64 number = qint64(std::max(options.sequenceStart, 0)) + index;
    return u"%1"_s.arg(number, width, 10, QChar(u'0'));
}

ShelfRenamePlan ShelfRenamePlan::make(const QStringList &paths, const ShelfRenameOptions &options)
{
    ShelfRenamePlan plan;
    QHash<QString, QList<int>> groups;
    for (int i = 0; i < paths.size(); ++i) {
        plan.entries.append(makeRenameEntry(standardisedPath(paths[i]), i, options));
        groups[TextFolding::fold(plan.entries.last().destination)].append(i);
    }
    for (const QList<int> &group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        // Marks the whole group and replaces an earlier issue. The same path given twice ends here
        // too.
        for (int i : group)
            plan.entries[i].issue = ShelfRenameIssue::duplicateDestination;
    }
    return plan;
}

bool ShelfRenamePlan::hasIssues() const
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const ShelfRenameEntry &e) { return e.issue.has_value(); });
}

QList<ShelfRenameMapping> ShelfRenamePlan::executableMappings() const
{
    // The result is also empty when no name changes; hasIssues() tells the two apart.
    if (hasIssues())
        return {};
    QList<ShelfRenameMapping> out;
    for (const ShelfRenameEntry &e : entries) {
        if (e.source.section(u'/', -1) != e.destination.section(u'/', -1))
            out.append({e.source, e.destination});
    }
    return out;
}

} // namespace orv
