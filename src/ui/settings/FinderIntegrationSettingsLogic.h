#pragma once
// The rules of the "Extensão do gerenciador de arquivos" section: whether the file manager's extension is
// installed, the watched-folder list (empty: automatic) and the texts it shows.
#include <QDateTime>
#include <QStringList>

#include <optional>

namespace orv {

namespace FinderIntegrationSettingsLogic {

// Where Nautilus loads its extension modules from.
QStringList extensionFolders();
inline constexpr char kExtensionModule[] = "liborvaneterm-nautilus.so";
bool extensionInstalled(const QStringList &folders = extensionFolders());

QString statusTitle(bool installed);
QString statusDetail(bool installed);
QString rootsCaption(const QStringList &roots);
// Picked folders appended, each in clean form and once, to the list, or to the folders
// watched automatically when the list is empty (so leaving automatic mode keeps them).
QStringList addedRoots(const QStringList &roots, const QStringList &automatic, const QStringList &picked);
QStringList removedRoot(QStringList roots, const QString &selected);
int listHeight(qsizetype count);
QString publishStatus(const std::optional<QDateTime> &lastPublishedAt, int repos);

} // namespace FinderIntegrationSettingsLogic

} // namespace orv
