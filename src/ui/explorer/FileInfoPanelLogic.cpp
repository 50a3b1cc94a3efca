/*
 * Turns a FileInfo and an optional comment into an ordered list of titled groups holding display
 * texts in Portuguese. groups() decides which groups exist, and the formatters put a placeholder
 * where a value is missing. Groups without rows act as markers: the panel recognises their titles
 * and draws their content itself.
 */
#include "ui/explorer/FileInfoPanelLogic.h"

#include "files/FileItem.h"
#include "ui/explorer/ExplorerPaths.h"

#include <QLocale>

namespace orv::FileInfoPanelLogic {

QString formatDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QStringLiteral("—");
    // The locale is fixed, whatever the system uses. The quotes around "de" matter, since a bare d
    // would be read as the day number.
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .toString(date->toLocalTime(), QStringLiteral("d 'de' MMM 'de' yyyy HH:mm"));
}

QString posixText(const std::optional<qint16> &mode)
{
    if (!mode)
        return QStringLiteral("—  (—)");
    // The mask keeps the nine permission bits, and the width of 3 in base 8 keeps leading zeros:
    // mode 0044 gives "044", and 04755 gives "755".
    return FileInfo::symbolicPermissions(*mode) + QStringLiteral("  (") +
           QStringLiteral("%1").arg(*mode & 0777, 3, 8, QLatin1Char('0')) + u')';
}

QString sizeText(const std::optional<qint64> &bytes)
{
    // Only a missing value counts as unfinished; a size of 0 is formatted like any other.
    return bytes ? formattedByteCount(*bytes) : QStringLiteral("Calculando…");
}

QList<Group> groups(const FileInfo &info, const std::optional<QString> &comment)
{
    QList<Group> list;
    Group general{QStringLiteral("Geral"), {{QStringLiteral("Tamanho"), sizeText(info.byteSize)}}};
    if (info.itemCount)
        general.rows.append({QStringLiteral("Itens"), QString::number(*info.itemCount)});
    general.rows.append({QStringLiteral("Onde"), ExplorerPaths::parentOf(info.path)});
    general.rows.append({QStringLiteral("Criado"), formatDate(info.created)});
    general.rows.append({QStringLiteral("Modificado"), formatDate(info.modified)});
    list.append(general);
    // A link whose destination is absent still gets its group, with "destino inválido" as the
    // value.
    if (info.isSymbolicLink)
        list.append({QStringLiteral("Link simbólico"),
                     {{QStringLiteral("Aponta para"), info.symlinkDestination.value_or(QStringLiteral("destino inválido"))}}});
    list.append({QStringLiteral("Permissões"),
                 {{QStringLiteral("POSIX"), posixText(info.posixPermissions)},
                  {QStringLiteral("Dono"), info.ownerName.value_or(QStringLiteral("—"))},
                  {QStringLiteral("Grupo"), info.groupName.value_or(QStringLiteral("—"))},
                  {QStringLiteral("Gravável"), info.isWritable ? QStringLiteral("Sim") : QStringLiteral("Não")}}});
    // From here on the groups carry no rows, and each is listed only if the panel has something to
    // draw for it; "Abrir com" is listed for every non-directory, even without applications.
    if (!info.tags.isEmpty())
        list.append({QStringLiteral("Tags"), {}});
    if (comment && !comment->isEmpty())
        list.append({QStringLiteral("Comentário"), {}});
    if (!info.isDirectory)
        list.append({QStringLiteral("Abrir com"), {}});
    return list;
}

} // namespace orv::FileInfoPanelLogic
