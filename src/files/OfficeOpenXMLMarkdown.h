#pragma once
// The XML parts of Office Open XML packages (a word-processing body, presentation
// slides, a workbook's shared strings and worksheets) as Markdown. Works on bytes
// already taken out of the package; opens no file, starts no program. The parts are
// read with entity and DTD handling off: a part that declares a DTD stops at it.
// Pure functions; any thread.
#include "files/ExtractorError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv::OfficeOpenXMLMarkdown {

inline constexpr int kMaxSheetRows = 400;
inline constexpr int kMaxSheetColumns = 40;

struct Slide {
    qint64 index = 0;
    QByteArray xml;
};

struct Sheet {
    QString name;
    QByteArray xml;
};

[[nodiscard]] std::expected<QString, ExtractorError> fromDocx(const QByteArray &xml);
[[nodiscard]] std::expected<QString, ExtractorError> fromPptxSlides(QList<Slide> slides);
[[nodiscard]] std::expected<QString, ExtractorError> fromXlsx(const std::optional<QByteArray> &sharedStrings,
                                                              const QList<Sheet> &sheets);

// Runs of three or more line feeds become two; trimmed; one line feed appended.
QString collapseBlankLines(const QString &text);
// The rows as a Markdown table, the first row its header; "" without rows.
QString markdownTable(const QList<QStringList> &rows);
// A cell reference's zero-based column ("AA10" → 26); -1 when it has no usable letters.
int columnIndex(QStringView reference);

} // namespace orv::OfficeOpenXMLMarkdown
