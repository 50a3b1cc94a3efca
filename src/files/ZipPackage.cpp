#include "files/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace orv {

struct ZipPackage::Private {
    zip_t *archive = nullptr;
    QString fileName;
    qint64 maxEntryBytes = kMaxEntryBytes;
    mutable qint64 totalRead = 0;

    ~Private()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipPackage::ZipPackage() : d(std::make_unique<Private>()) {}
ZipPackage::~ZipPackage() = default;
ZipPackage::ZipPackage(ZipPackage &&) noexcept = default;
ZipPackage &ZipPackage::operator=(ZipPackage &&) noexcept = default;

std::expected<ZipPackage, ExtractorError> ZipPackage::open(const QString &path, qint64 maxEntryBytes)
{
    ZipPackage package;
    package.d->fileName = QFileInfo(path).fileName();
    package.d->maxEntryBytes = maxEntryBytes;
    int error = 0;
    package.d->archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!package.d->archive)
        return std::unexpected(
            ExtractorError::parseFailed(u"Não foi possível abrir "_s + package.d->fileName + u" como pacote zip."_s));
    return package;
}

QStringList ZipPackage::entries() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(d->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(d->archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString entry = QString::fromUtf8(name);
        if (!entry.isEmpty() && !entry.endsWith(u'/'))
            names.append(entry);
    }
    return names;
}

bool ZipPackage::contains(const QString &entry) const
{
    return zip_name_locate(d->archive, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

std::expected<QByteArray, ExtractorError> ZipPackage::read(const QString &entry) const
{
    // Exact names: no pattern characters are interpreted.
    const zip_int64_t index = zip_name_locate(d->archive, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada não encontrada em "_s + d->fileName + u": "_s + entry));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(d->archive, zip_uint64_t(index), 0, &stat) != 0)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada ilegível: "_s + entry));
    const auto tooLarge = [&] {
        return ExtractorError::parseFailed(u"Entrada grande demais: "_s + entry + u" (limite de "_s
                                           + QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                 .formattedDataSize(d->maxEntryBytes, 0, QLocale::DataSizeSIFormat)
                                           + u")."_s);
    };
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(d->maxEntryBytes))
        return std::unexpected(tooLarge());
    const auto packageTooLarge = [&] {
        return ExtractorError::parseFailed(u"Conteúdo grande demais em "_s + d->fileName + u"."_s);
    };
    if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > kMaxTotalBytes - d->totalRead)
        return std::unexpected(packageTooLarge());
    zip_file_t *file = zip_fopen_index(d->archive, zip_uint64_t(index), 0);
    if (!file)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada ilegível: "_s + entry));
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<zip_uint64_t>((stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, zip_uint64_t(d->maxEntryBytes))));
    // The stored size may lie: reading stops one chunk past the cap whatever it says.
    char chunk[64 * 1024];
    bool failed = false;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
        if (bytes.size() > d->maxEntryBytes) {
            zip_fclose(file);
            return std::unexpected(tooLarge());
        }
        if (d->totalRead + bytes.size() > kMaxTotalBytes) {
            zip_fclose(file);
            return std::unexpected(packageTooLarge());
        }
    }
    zip_fclose(file);
    if (failed)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada danificada: "_s + entry));
    if (bytes.isEmpty())
        return std::unexpected(ExtractorError::parseFailed(u"Entry vazia: "_s + entry));
    d->totalRead += bytes.size();
    return bytes;
}

} // namespace orv
