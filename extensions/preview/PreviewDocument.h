#pragma once
// What the previewer shows for one file: its first 2 MiB as text, and the page made of
// it (Markdown as HTML, anything else as coloured, monospaced text). The page asks for
// nothing outside itself: no scripts, no remote loads (its content policy forbids both).
#include <QString>

#include <expected>

namespace orv::PreviewDocument {

inline constexpr qint64 kReadLimit = 2 * 1024 * 1024;

struct Text {
    QString text;
    bool truncated = false; // the read stopped at the limit
};

// The error is the file system's description, for the user.
[[nodiscard]] std::expected<Text, QString> read(const QString &path);
// UTF-8, else Latin-1. A tail cut at the limit inside a UTF-8 character is dropped
// rather than turning the whole text into Latin-1.
Text decode(const QByteArray &bytes, bool truncated);
// A complete HTML page for the file's text.
QString page(const QString &path, const Text &text, bool dark);

} // namespace orv::PreviewDocument
