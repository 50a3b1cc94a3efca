#pragma once
// The one reader of document text: PDF (page text from poppler's pdftohtml with font
// sizes, Qt Pdf as the fallback and for pages as pictures), Word, PowerPoint and Excel
// packages (their XML parts read by exact entry name, size-capped), legacy Office, RTF
// and OpenDocument text converted to HTML by LibreOffice (headless, its own profile in
// the user's private temporary folder, a time-out, killed with its process group on
// cancellation), and HTML. Gives Markdown, the sections a model analyses one at a
// time, and the free name of every file written beside a user's file. Blocking: call
// it off the GUI thread. Calls for different files may run in parallel; LibreOffice
// conversions take turns, as they share one profile.
#include "files/ExtractorError.h"
#include "platform/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv {

struct DocumentAnalysisSection {
    QString title;    // "Página 3", a slide or sheet heading, or the file's name
    QString markdown; // trimmed
    std::optional<int> pdfPageIndex;

    bool operator==(const DocumentAnalysisSection &) const = default;
};

namespace DocumentTextExtractor {

// Extracted Markdown is cut after this many characters as a person counts them.
inline constexpr qsizetype kMaxCharacters = 2'000'000;

// The lower-case extensions read here.
const QStringList &supportedExtensions();
bool isSupported(const QString &path);

[[nodiscard]] std::expected<QString, ExtractorError> extractMarkdown(const QString &path,
                                                                     const CancellationToken &cancel = {});
// extractMarkdown with the failure as its message: the reader that attachments and the
// agent's file actions take.
[[nodiscard]] std::expected<QString, QString> readText(const QString &path);
[[nodiscard]] std::expected<QList<DocumentAnalysisSection>, ExtractorError>
analysisSections(const QString &path, const CancellationToken &cancel = {});

// The wanted path when nothing is there, else "name 2.ext" … "name 100.ext" beside it;
// writeFailed with the wanted path when all of those are taken.
[[nodiscard]] std::expected<QString, ExtractorError> uniqueDestination(const QString &wanted);
// Writes `text` as UTF-8 under the free name of `wanted`, created whole or not at all
// and never over an existing file (a name taken meanwhile moves on to the next one).
[[nodiscard]] std::expected<QString, ExtractorError> writeBeside(const QString &wanted, const QString &text);

// One PDF page drawn into 1600 × 2000 points as a JPEG, in Base64.
[[nodiscard]] std::expected<QString, ExtractorError> pdfPageJpegBase64(const QString &path, int pageIndex);

// Hard-wrapped plain text joined into paragraphs separated by one blank line.
QString normalizePlain(const QString &text);
// HTML read into paragraphs, headings by font size, lists and tables.
QString markdownFromHtml(const QString &html);
// poppler's `pdftohtml -xml` output as Markdown, one text per page.
QStringList markdownFromPdfXml(const QByteArray &xml);

} // namespace DocumentTextExtractor

} // namespace orv
