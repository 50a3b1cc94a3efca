#pragma once
// The failure of reading a document's text, with the message the user reads.
#include <QString>

namespace orv {

struct ExtractorError {
    enum class Kind { unsupported, empty, parseFailed, writeFailed };

    Kind kind = Kind::parseFailed;
    QString message; // shown as it stands
    QString path;    // writeFailed: the destination that could not be written

    static ExtractorError unsupported(QString text) { return {Kind::unsupported, std::move(text), {}}; }
    static ExtractorError empty(QString text) { return {Kind::empty, std::move(text), {}}; }
    static ExtractorError parseFailed(QString text) { return {Kind::parseFailed, std::move(text), {}}; }
    static ExtractorError writeFailed(const QString &path)
    {
        return {Kind::writeFailed, QStringLiteral("Não foi possível gravar ") + path + u'.', path};
    }

    bool operator==(const ExtractorError &) const = default;
};

} // namespace orv
