#include "platform/AtomicFile.h"

#include "platform/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

QString errorText(int error)
{
    return systemErrorText(error);
}

// The file a symbolic link names, so that the link itself stays; else the path.
QString replacedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

// A new file beside `target`, opened for writing, that nobody else can have opened.
int createTemporary(const QString &target, mode_t mode, QByteArray &name)
{
    const QFileInfo info(target);
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(prefix + QString::number(QRandomGenerator::global()->generate(), 36));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The rename is on disk once the folder is; a folder that cannot be synced still
// holds the new file, so this is not a failure of the write.
void syncFolder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes, FileAccess access,
                                                 Durability durability)
{
    const QString target = replacedFile(path);
    const QByteArray targetName = QFile::encodeName(target);
    std::optional<mode_t> keptMode;
    if (access == FileAccess::asBefore) {
        struct stat st {};
        if (::stat(targetName.constData(), &st) == 0)
            keptMode = st.st_mode & 07777;
    }
    // A new file of the user's gets the umask's mode; everything else starts private.
    const mode_t createMode = access == FileAccess::asBefore && !keptMode ? 0666 : 0600;

    QByteArray temporary;
    const int fd = createTemporary(target, createMode, temporary);
    if (fd < 0)
        return std::unexpected(errorText(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(errorText(error));
    };
    const mode_t finalMode = access == FileAccess::ownerOnly ? 0600 : keptMode.value_or(0);
    if (finalMode != 0 && ::fchmod(fd, finalMode) != 0)
        return fail(errno);
    // Unbuffered and checked: a short write (a full disk, a size limit) must never be
    // found out only after the rename, when the old content is gone.
    if (!writeAll(fd, bytes))
        return fail(errno);
    if (durability == Durability::synced && ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(errorText(error));
    }
    if (::rename(temporary.constData(), targetName.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(errorText(error));
    }
    if (durability == Durability::synced)
        syncFolder(target);
    return {};
}

QByteArray indentedJson(const QJsonDocument &doc)
{
    return doc.toJson(QJsonDocument::Indented);
}

std::expected<void, QString> writeJsonAtomically(const QString &path, const QJsonDocument &doc)
{
    return writeFileAtomically(path, indentedJson(doc));
}

std::expected<QByteArray, QString> readWholeFile(const QString &path)
{
    // Read through the system, not QFile, for the error number behind a failure.
    if (path.startsWith(u':')) { // a resource
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(errorText(ENOENT));
        return file.readAll();
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errorText(errno));
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(errorText(error));
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    return bytes;
}

std::expected<QJsonDocument, QString> readJsonFile(const QString &path)
{
    auto bytes = readWholeFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return parseJson(*bytes);
}

std::expected<QJsonDocument, QString> parseJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(jsonParseErrorText(error));
    return doc;
}

QString jsonParseErrorText(const QJsonParseError &error)
{
    QString what;
    switch (error.error) {
    case QJsonParseError::NoError: return {};
    case QJsonParseError::UnterminatedObject: what = QStringLiteral("objeto não terminado"); break;
    case QJsonParseError::MissingNameSeparator: what = QStringLiteral("falta o separador \":\" depois de um nome"); break;
    case QJsonParseError::UnterminatedArray: what = QStringLiteral("lista não terminada"); break;
    case QJsonParseError::MissingValueSeparator: what = QStringLiteral("falta o separador \",\" entre valores"); break;
    case QJsonParseError::IllegalValue: what = QStringLiteral("valor inválido"); break;
    case QJsonParseError::TerminationByNumber: what = QStringLiteral("o texto acaba no meio de um número"); break;
    case QJsonParseError::IllegalNumber: what = QStringLiteral("número inválido"); break;
    case QJsonParseError::IllegalEscapeSequence: what = QStringLiteral("sequência de escape inválida"); break;
    case QJsonParseError::IllegalUTF8String: what = QStringLiteral("texto com UTF-8 inválido"); break;
    case QJsonParseError::UnterminatedString: what = QStringLiteral("texto entre aspas não terminado"); break;
    case QJsonParseError::MissingObject: what = QStringLiteral("era esperado um objeto"); break;
    case QJsonParseError::DeepNesting: what = QStringLiteral("aninhamento profundo demais"); break;
    case QJsonParseError::DocumentTooLarge: what = QStringLiteral("documento grande demais"); break;
    case QJsonParseError::GarbageAtEnd: what = QStringLiteral("há conteúdo a mais depois do fim"); break;
    }
    if (what.isEmpty())
        what = QStringLiteral("JSON inválido");
    return QStringLiteral("%1 na posição %2").arg(what).arg(error.offset);
}

} // namespace orv
