/*
 * Turns line endings and encodings into text and back, and reads a file's identity from the file
 * system. The strings in toRaw are the single source: fromRaw searches them through `all` and
 * label upper-cases them, so another ending needs both a case there and an entry in `all`.
 */
#include "editor/EditorTypes.h"

#include <QFile>

#include <sys/stat.h>

namespace orv {

QString EditorLineEndings::toRaw(EditorLineEnding ending)
{
    switch (ending) {
    case EditorLineEnding::lf:
        return QStringLiteral("lf");
    case EditorLineEnding::crlf:
        return QStringLiteral("crlf");
    case EditorLineEnding::cr:
        return QStringLiteral("cr");
    }
    return {};
}

std::optional<EditorLineEnding> EditorLineEndings::fromRaw(const QString &raw)
{
    // The match is exact and case-sensitive: "crlf" gives crlf, while the label "CRLF" gives
    // nothing.
    for (EditorLineEnding ending : all)
        if (toRaw(ending) == raw)
            return ending;
    return std::nullopt;
}

QString EditorLineEndings::label(EditorLineEnding ending)
{
    return toRaw(ending).toUpper();
}

QString TextEncodings::label(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::utf16:
        return QStringLiteral("UTF-16");
    case TextEncoding::utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TextEncoding::utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TextEncoding::latin1:
        return QStringLiteral("Latin-1");
    case TextEncoding::ascii:
        return QStringLiteral("ASCII");
    }
    return QStringLiteral("Encoding desconhecido");
}

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds join into one count, so writes within the same second can differ: 5
    // s and 7 ns give 5000000007.
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     quint64(st.st_ino), quint64(st.st_dev)};
}

} // namespace orv
