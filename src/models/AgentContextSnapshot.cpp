/*
 * Freezes the state of a tab into a plain value and carries that value through JSON. capture()
 * copies the tab and request fields, puts the selection into one canonical order and then
 * fingerprints it, so the order or repetition of the selected paths makes no difference when two
 * snapshots are compared. toJson() and fromJson() mirror each other: an unset optional is left out
 * of the object and comes back unset.
 */
#include "models/AgentContextSnapshot.h"

#include "models/JsonFields.h"
#include "models/TerminalTab.h"
#include "platform/Uuid.h"

#include <QJsonArray>

#include <algorithm>

namespace orv {

AgentContextSnapshot AgentContextSnapshot::capture(const TerminalTab &tab, const QString &contextExtra,
                                                   const QString &terminalText, const QStringList &selectedPaths,
                                                   const std::optional<QString> &gitBranch)
{
    AgentContextSnapshot s;
    s.tabId = tab.id;
    s.tabMode = toRaw(tab.tabMode);
    s.currentDirectory = tab.currentDirectory;
    s.contextExtra = contextExtra;
    s.terminalText = terminalText;
    s.editorFilePath = tab.editorFilePath;
    s.selectedPaths = selectedPaths;
    // Sorting has to come first because std::unique drops only neighbouring duplicates: b, a, b
    // becomes a, b, b and then a, b.
    std::sort(s.selectedPaths.begin(), s.selectedPaths.end());
    s.selectedPaths.erase(std::unique(s.selectedPaths.begin(), s.selectedPaths.end()), s.selectedPaths.end());
    if (tab.tabMode == TabMode::git)
        s.gitBranch = gitBranch;
    // Walks the cleaned list, so the fingerprint at an index belongs to the path at that index. An
    // empty selection stores an empty list, not an unset optional, and toJson() then still writes
    // the key.
    QList<ContextTargetFingerprint> fingerprints;
    fingerprints.reserve(s.selectedPaths.size());
    for (const QString &path : s.selectedPaths)
        fingerprints.append(ContextTargetFingerprint::capture(path));
    s.targetFingerprints = std::move(fingerprints);
    return s;
}

QJsonObject AgentContextSnapshot::toJson() const
{
    QJsonObject o{{QStringLiteral("tabId"), uuidText(tabId)},
                  {QStringLiteral("tabMode"), tabMode},
                  {QStringLiteral("currentDirectory"), currentDirectory},
                  {QStringLiteral("contextExtra"), contextExtra},
                  {QStringLiteral("terminalText"), terminalText},
                  {QStringLiteral("selectedPaths"), QJsonArray::fromStringList(selectedPaths)}};
    if (editorFilePath)
        o.insert(QStringLiteral("editorFilePath"), *editorFilePath);
    if (gitBranch)
        o.insert(QStringLiteral("gitBranch"), *gitBranch);
    if (targetFingerprints)
        o.insert(QStringLiteral("targetFingerprints"), JsonWrite::array(*targetFingerprints));
    return o;
}

Decoded<AgentContextSnapshot> AgentContextSnapshot::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(tabId, f->required(u"tabId", JsonRead::uuid));
    ORV_DECODE(tabMode, f->required(u"tabMode", JsonRead::string));
    ORV_DECODE(currentDirectory, f->required(u"currentDirectory", JsonRead::string));
    ORV_DECODE(contextExtra, f->required(u"contextExtra", JsonRead::string));
    ORV_DECODE(terminalText, f->required(u"terminalText", JsonRead::string));
    ORV_DECODE(editorFilePath, f->optional(u"editorFilePath", JsonRead::string));
    ORV_DECODE(selectedPaths, f->required(u"selectedPaths", JsonRead::stringList));
    ORV_DECODE(gitBranch, f->optional(u"gitBranch", JsonRead::string));
    ORV_DECODE(fingerprints,
               f->optional(u"targetFingerprints", JsonRead::listOf(&ContextTargetFingerprint::fromJson)));
    // The values are matched to the members by position, so this order must follow the declaration
    // in the struct. Several neighbours are all QString, and swapping two of them would still
    // compile. The dereference of an optional field opens only the decode result and leaves the
    // inner optional.
    return AgentContextSnapshot{*tabId,          *tabMode,        *currentDirectory,
                                *contextExtra,   *terminalText,   std::move(*editorFilePath),
                                *selectedPaths,  std::move(*gitBranch), std::move(*fingerprints)};
}

} // namespace orv
