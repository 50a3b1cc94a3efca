/*
 * Installs an empty Qt message handler before the first input runs, and decodes input bytes for
 * the text parsers.
 */
#include "FuzzSupport.h"

#include <QtGlobal>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

namespace orv::fuzz {

QString textOf(const uint8_t *data, size_t size)
{
    if (size > 0 && (data[0] & 1) != 0) {
        QString text((size - 1) / 2, Qt::Uninitialized);
        // Copied bytewise since data + 1 may be unaligned; size 4 gives one unit.
        std::memcpy(text.data(), data + 1, size_t(text.size()) * sizeof(char16_t));
        return text;
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace orv::fuzz
