/*
 * Reads single entries of a zip file into memory through a libzip that is loaded at run time.
 * Opening a package loads the library on first use and yields either a usable package or an error,
 * so the other methods can use the library and the archive without testing them. A read finds the
 * entry, checks its declared size against the entry cap and the package's remaining budget, then
 * checks both again while the bytes arrive. The budget is state shared by all reads of one
 * package.
 */
#include "files/ZipPackage.h"

#include "platform/OrvLog.h"
#include "platform/SharedLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// libzip is opened with the first package, not linked: it brings OpenSSL's libcrypto
// (about 1.5 MB resident) into every start, for the few sessions that read an Office file.
struct ZipLibrary {
    // decltype takes only the type from zip.h and makes no reference to the symbol, so the program
    // needs no link to libzip. A function added here must be bound in get() too, or it stays null.
    decltype(&zip_open) open = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_get_num_entries) numEntries = nullptr;
    decltype(&zip_get_name) name = nullptr;
    decltype(&zip_name_locate) locate = nullptr;
    decltype(&zip_stat_init) statInit = nullptr;
    decltype(&zip_stat_index) statIndex = nullptr;
    decltype(&zip_fopen_index) fopenIndex = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_fclose) fclose = nullptr;

    static const ZipLibrary *get()
    {
        // The static's initializer runs once, even when several threads open their first package
        // together. A failure is remembered as well: after a null, every later open fails without
        // another attempt to load.
        static const ZipLibrary *loaded = []() -> const ZipLibrary * {
            void *handle = ::dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                qCWarning(OrvLog::general, "Zip library not loaded: %s", ::dlerror());
                return nullptr;
            }
            // Handed out only when each symbol was found, so no caller meets a half-filled table.
            // The handle is not closed after a successful load, which keeps these pointers valid
            // for the life of the process.
            static ZipLibrary library;
            const auto bind = [handle](auto &function, const char *symbol) {
                return SharedLibrary::bind(handle, function, symbol);
            };
            if (!bind(library.open, "zip_open") || !bind(library.discard, "zip_discard")
                || !bind(library.numEntries, "zip_get_num_entries") || !bind(library.name, "zip_get_name")
                || !bind(library.locate, "zip_name_locate") || !bind(library.statInit, "zip_stat_init")
                || !bind(library.statIndex, "zip_stat_index") || !bind(library.fopenIndex, "zip_fopen_index")
                || !bind(library.fread, "zip_fread") || !bind(library.fclose, "zip_fclose")) {
                qCWarning(OrvLog::general, "Zip library incomplete");
                return nullptr;
            }
            return &library;
        }();
        return loaded;
    }
};

} // namespace

struct ZipPackage::Private {
    const ZipLibrary *zip = nullptr;
    zip_t *archive = nullptr;
    QString fileName;
    qint64 maxEntryBytes = kMaxEntryBytes;
    // Mutable because read() is const yet spends from the package's budget.
    mutable qint64 totalRead = 0;

    ~Private()
    {
        // discard closes the archive without writing anything back. An archive exists only if the
        // library was loaded, so `zip` needs no test of its own.
        if (archive)
            zip->discard(archive);
    }
};

ZipPackage::ZipPackage() : d(std::make_unique<Private>()) {}
ZipPackage::~ZipPackage() = default;
// A moved-from package holds a null `d`: it may only be destroyed or assigned to.
ZipPackage::ZipPackage(ZipPackage &&) noexcept = default;
ZipPackage &ZipPackage::operator=(ZipPackage &&) noexcept = default;

std::expected<ZipPackage, ExtractorError> ZipPackage::open(const QString &path, qint64 maxEntryBytes)
{
    ZipPackage package;
    package.d->fileName = QFileInfo(path).fileName();
    package.d->maxEntryBytes = maxEntryBytes;
    package.d->zip = ZipLibrary::get();
    int error = 0;
    // A missing library leaves the archive null, so it ends in the same error as an unreadable
    // file.
    if (package.d->zip)
        package.d->archive = package.d->zip->open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!package.d->archive)
        return std::unexpected(
            ExtractorError::parseFailed(u"Não foi possível abrir "_s + package.d->fileName + u" como pacote zip."_s));
    return package;
}

// Folders are known by the trailing slash of their names; entries whose name can't be had are
// skipped.
QStringList ZipPackage::entries() const
{
    QStringList names;
    const zip_int64_t count = d->zip->numEntries(d->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = d->zip->name(d->archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString entry = QString::fromUtf8(name);
        if (!entry.isEmpty() && !entry.endsWith(u'/'))
            names.append(entry);
    }
    return names;
}

// Tells only that the name exists: read() can still refuse the entry, for instance when it is
// empty or over a cap.
bool ZipPackage::contains(const QString &entry) const
{
    return d->zip->locate(d->archive, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

std::expected<QByteArray, ExtractorError> ZipPackage::read(const QString &entry) const
{
    // Exact names: no pattern characters are interpreted.
    const zip_int64_t index = d->zip->locate(d->archive, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada não encontrada em "_s + d->fileName + u": "_s + entry));
    zip_stat_t stat;
    d->zip->statInit(&stat);
    if (d->zip->statIndex(d->archive, zip_uint64_t(index), 0, &stat) != 0)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada ilegível: "_s + entry));
    const auto tooLarge = [&] {
        // The limit is shown in SI units, so the default cap of 64 MiB (67,108,864 bytes) reads as
        // 67 MB.
        return ExtractorError::parseFailed(u"Entrada grande demais: "_s + entry + u" (limite de "_s
                                           + QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                 .formattedDataSize(d->maxEntryBytes, 0, QLocale::DataSizeSIFormat)
                                           + u")."_s);
    };
    // A declared size equal to the cap still passes. This test also comes first because it keeps
    // the size small enough for the signed cast in the budget test below.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(d->maxEntryBytes))
        return std::unexpected(tooLarge());
    const auto packageTooLarge = [&] {
        return ExtractorError::parseFailed(u"Conteúdo grande demais em "_s + d->fileName + u"."_s);
    };
    // Compares with what is left of the budget. After 200 MiB of reads 56 MiB remain, so an entry
    // of 60 MiB is refused although it fits the 64 MiB entry cap.
    if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > kMaxTotalBytes - d->totalRead)
        return std::unexpected(packageTooLarge());
    zip_file_t *file = d->zip->fopenIndex(d->archive, zip_uint64_t(index), 0);
    if (!file)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada ilegível: "_s + entry));
    QByteArray bytes;
    // Reserves no more than the cap, and nothing when the size isn't declared; the array then
    // grows as chunks arrive.
    bytes.reserve(qsizetype(std::min<zip_uint64_t>((stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, zip_uint64_t(d->maxEntryBytes))));
    // The stored size may lie: reading stops one chunk past the cap whatever it says.
    char chunk[64 * 1024];
    bool failed = false;
    for (;;) {
        const zip_int64_t got = d->zip->fread(file, chunk, sizeof chunk);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
        if (bytes.size() > d->maxEntryBytes) {
            d->zip->fclose(file);
            return std::unexpected(tooLarge());
        }
        // totalRead doesn't yet include this entry, so the bytes gathered so far are added for the
        // test.
        if (d->totalRead + bytes.size() > kMaxTotalBytes) {
            d->zip->fclose(file);
            return std::unexpected(packageTooLarge());
        }
    }
    d->zip->fclose(file);
    if (failed)
        return std::unexpected(ExtractorError::parseFailed(u"Entrada danificada: "_s + entry));
    if (bytes.isEmpty())
        return std::unexpected(ExtractorError::parseFailed(u"Entry vazia: "_s + entry));
    // Only successful reads are charged, and reading the same entry twice is charged twice.
    d->totalRead += bytes.size();
    return bytes;
}

} // namespace orv
