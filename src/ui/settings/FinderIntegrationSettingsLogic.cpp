/*
 * Free functions that turn the probe result, the folder lists and the publication time into the
 * texts, lists and sizes the view shows. They keep no state, and only extensionInstalled() reads
 * the disk, so the rest can be tested with plain values.
 */
#include "ui/settings/FinderIntegrationSettingsLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace orv::FinderIntegrationSettingsLogic {

QStringList extensionFolders()
{
    return {QStringLiteral("/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"),
            QStringLiteral("/usr/lib/aarch64-linux-gnu/nautilus/extensions-4"),
            QStringLiteral("/usr/lib64/nautilus/extensions-4"), QStringLiteral("/usr/lib/nautilus/extensions-4"),
            QStringLiteral("/usr/local/lib/nautilus/extensions-4")};
}

bool extensionInstalled(const QStringList &folders)
{
    for (const QString &folder : folders) {
        // The first folder holding the module as a regular file is enough; a directory of that
        // name does not count.
        if (QFileInfo(folder + u'/' + QLatin1StringView(kExtensionModule)).isFile())
            return true;
    }
    return false;
}

QString statusTitle(bool installed)
{
    return installed ? QStringLiteral("Ativa") : QStringLiteral("Desativada");
}

QString statusDetail(bool installed)
{
    // The desktop has no settings page that switches file-manager extensions on: the
    // module is installed with the application, and Nautilus loads it when it restarts.
    return installed ? QStringLiteral("O gerenciador de arquivos já mostra as ações do OrvaneTerm")
                     : QStringLiteral("Instale a extensão do Nautilus com o OrvaneTerm e reinicie o Nautilus");
}

QString rootsCaption(const QStringList &roots)
{
    return roots.isEmpty() ? QStringLiteral("Observando os projetos do workspace e os diretórios recentes")
                           : QStringLiteral("Pastas observadas");
}

QStringList addedRoots(const QStringList &roots, const QStringList &automatic, const QStringList &picked)
{
    // With no manual roots, automatic "/a" and picked "/b/", the result is "/a", "/b"; with manual
    // root "/c" it is "/c", "/b".
    QStringList result = roots.isEmpty() ? automatic : roots;
    for (const QString &path : picked) {
        // Cleaning drops a trailing slash, so "/b/" is not added beside "/b".
        const QString clean = QDir::cleanPath(path);
        if (!result.contains(clean))
            result << clean;
    }
    return result;
}

QStringList removedRoot(QStringList roots, const QString &selected)
{
    roots.removeAll(selected);
    return roots;
}

int listHeight(qsizetype count)
{
    // 22 pixels a row plus 8, capped at 120: three folders give 74, five give 118, and six would
    // need 140 but get 120, so the list scrolls. The minimum is taken before narrowing to int.
    return int(std::min<qsizetype>(count * 22 + 8, 120));
}

QString publishStatus(const std::optional<QDateTime> &lastPublishedAt, int repos)
{
    if (!lastPublishedAt)
        return QStringLiteral("Nenhuma publicação ainda");
    // The time is converted to the local zone first, and the date is not shown.
    return QStringLiteral("%1 repositório(s) publicados às %2")
        .arg(repos)
        .arg(QLocale().toString(lastPublishedAt->toLocalTime().time(), QStringLiteral("HH:mm:ss")));
}

} // namespace orv::FinderIntegrationSettingsLogic
