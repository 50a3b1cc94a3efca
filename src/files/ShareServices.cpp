/*
 * Finds the ways to share that work on this machine and runs the one chosen. available() keeps its
 * list between calls under a lock and rebuilds it when PATH changes. perform() looks the mail
 * program up afresh, as the list may be older than the installed programs.
 */
#include "files/ShareServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace orv::ShareServices {

QList<Service> available()
{
    // Built once, for every menu that shares; again only when the search path changes.
    static std::mutex guard;
    // Unset before the first call, so even an empty PATH differs from it and the list gets built.
    static std::optional<QByteArray> builtFor;
    static QList<Service> list;
    const std::lock_guard lock(guard);
    const QByteArray path = qgetenv("PATH");
    if (builtFor == path)
        return list;
    builtFor = path;
    list.clear();
    if (!QStandardPaths::findExecutable(u"xdg-email"_s).isEmpty())
        list.append({Kind::email, u"E-mail"_s});
    // The clipboard belongs to QGuiApplication, so a process without one is not offered copying.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        list.append({Kind::copyPaths, u"copiar caminho(s)"_s});
    return list;
}

std::expected<void, QString> perform(const Service &service, const QStringList &paths)
{
    if (paths.isEmpty())
        return std::unexpected(u"Nada para compartilhar."_s);
    switch (service.kind) {
    case Kind::email: {
        const QString program = QStandardPaths::findExecutable(u"xdg-email"_s);
        if (program.isEmpty())
            return std::unexpected(u"xdg-email não está instalado."_s);
        QStringList arguments;
        // Two files become --attach a --attach b, each path an argument of its own, so spaces need
        // no quoting.
        for (const QString &path : paths)
            arguments << u"--attach"_s << path;
        if (!QProcess::startDetached(program, arguments))
            return std::unexpected(u"Não foi possível abrir o e-mail."_s);
        return {};
    }
    case Kind::copyPaths:
        QGuiApplication::clipboard()->setText(paths.join(u'\n'));
        return {};
    }
    return std::unexpected(u"Serviço desconhecido."_s);
}

} // namespace orv::ShareServices
