// libFuzzer entry point of the Office Open XML converters: the first byte picks the
// part (a Word body, a slide, a worksheet with a shared-string table), the rest is its
// XML. Besides "no crash, no hang, no sanitizer report" it checks what must hold for
// any part:
//  - the conversion is deterministic;
//  - a Word body that converts ends in exactly one line feed;
//  - no table row of a worksheet has more than 40 cells, and no sheet more than 400 rows.
#include "files/OfficeOpenXMLMarkdown.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orv;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::expected<QString, ExtractorError> convert(int which, const QByteArray &xml)
{
    switch (which) {
    case 0:
        return OfficeOpenXMLMarkdown::fromDocx(xml);
    case 1:
        return OfficeOpenXMLMarkdown::fromPptxSlides({{2, xml}, {1, xml}});
    default: {
        // The part doubles as its own shared-string table.
        return OfficeOpenXMLMarkdown::fromXlsx(xml, {{QStringLiteral("S"), xml}});
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const int which = data[0] % 3;
    const QByteArray xml(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto first = convert(which, xml);
    const auto again = convert(which, xml);
    require(first.has_value() == again.has_value(), "deterministic outcome");
    if (!first) {
        require(first.error() == again.error(), "deterministic error");
        return 0;
    }
    require(*first == *again, "deterministic text");
    if (which == 0)
        require(first->endsWith(u'\n') && !first->endsWith(QStringLiteral("\n\n")), "one closing line feed");
    if (which == 2) {
        qsizetype rows = 0;
        for (const QString &line : first->split(u'\n')) {
            if (!line.startsWith(u'|'))
                continue;
            ++rows;
            // Escaped bars ("\|") are cell text, not separators.
            QString plain = line;
            plain.remove(QStringLiteral("\\|"));
            require(plain.count(u'|') <= OfficeOpenXMLMarkdown::kMaxSheetColumns + 1, "at most 40 cells a row");
        }
        // Each sheet: the header, the separator and at most 399 further rows.
        require(rows <= OfficeOpenXMLMarkdown::kMaxSheetRows + 1, "at most 400 rows");
    }
    return 0;
}
