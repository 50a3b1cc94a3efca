/*
 * Adds one in-memory source per entry to a fresh libzip archive, then lets the close step compress
 * and write the file.
 */
#include "OfficeFixtures.h"

#include <QFile>

#include <zip.h>

namespace orv::test {

bool writeZip(const QString &path, const ZipEntries &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, bytes] : entries) {
        // libzip reads the buffer at close time: hand it a copy it frees itself.
        void *copy = malloc(size_t(bytes.size()) + 1);
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        // The archive takes over a source only when zip_file_add succeeds, so after a failed add
        // it is freed here, before the archive is dropped.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace orv::test
