/*
 * Makes or reuses one temporary folder per user and hands out its path only after a check. base()
 * creates the folder, then passes it through checkPrivate() even when it already existed, since
 * another user may have taken the name first. A failure at either step comes back as text.
 */
#include "files/PrivateTempFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::PrivateTempFolder {

std::expected<void, QString> checkPrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at a link itself, where stat would follow it to a folder elsewhere.
    if (::lstat(native.constData(), &info) != 0)
        return std::unexpected(u"Pasta temporária inacessível: "_s + path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return std::unexpected(u"Pasta temporária de outro usuário ou inválida: "_s + path);
    // Mode 0755 shares 055 with 077, so it is cut to 0700; a folder already at 0700 skips the
    // chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(u"Pasta temporária não pôde ser protegida: "_s + path);
    return {};
}

std::expected<QString, QString> base()
{
    const QString path = QDir::tempPath() + u"/orvaneterm-"_s + QString::number(::geteuid());
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(u"Não foi possível criar a pasta temporária "_s + path + u": "_s
                               + QString::fromLocal8Bit(std::strerror(errno)));
    if (auto checked = checkPrivate(path); !checked)
        return std::unexpected(checked.error());
    return path;
}

} // namespace orv::PrivateTempFolder
