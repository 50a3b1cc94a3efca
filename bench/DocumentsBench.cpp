// Document reading must keep up with what users attach: a Word body of 50,000
// paragraphs read out of its package as Markdown (< 300 ms), a worksheet of 450 rows by
// 60 cells as a bounded table (< 30 ms), and a 6000 × 4000 JPEG photo made ready for a
// vision model at 1568 pixels (< 150 ms). The package and the photo are made in a
// temporary folder first; the zip is written with libzip.
#include "files/DocumentTextExtractor.h"
#include "files/ImageDownscaler.h"
#include "files/OfficeOpenXMLMarkdown.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

using namespace orv;

namespace {

// Created on first use and removed with its contents at program exit. The Word and photo
// benchmarks share it, so their files survive repeated entries into the same function.
QTemporaryDir &benchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QByteArray wordBody(int paragraphs)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="w"><w:body>)";
    for (int i = 0; i < paragraphs; ++i) {
        // Headings come on top of the paragraphs: 50,000 of them bring 1,000 headings, at 0, 50,
        // 100 and so on.
        if (i % 50 == 0)
            xml += R"(<w:p><w:pPr><w:pStyle w:val="Heading2"/></w:pPr><w:r><w:t>Capítulo )" + QByteArray::number(i)
                   + "</w:t></w:r></w:p>";
        // Two runs per paragraph make the reader join text. The preserve attribute marks the space
        // that ends the first run as significant.
        xml += "<w:p><w:r><w:t xml:space=\"preserve\">Parágrafo " + QByteArray::number(i)
               + " com algumas palavras de texto corrido, </w:t></w:r><w:r><w:t>e uma segunda parte.</w:t></w:r></w:p>";
    }
    return xml + "</w:body></w:document>";
}

QString docxWith(int paragraphs)
{
    const QString path = benchFolder().filePath(QStringLiteral("big.docx"));
    // The name does not hold the paragraph count, so callers within one run must ask for the same
    // count.
    if (QFile::exists(path))
        return path;
    // libzip does not copy the buffer and reads it as late as zip_close, so the bytes must outlive
    // that call. The final 0 given to zip_source_buffer leaves their release to us.
    static QByteArray body = wordBody(paragraphs);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t *source = zip_source_buffer(archive, body.constData(), zip_uint64_t(body.size()), 0);
    // Once added, the source belongs to the archive and must not be freed here.
    zip_file_add(archive, "word/document.xml", source, 0);
    // The package is written to disk at this point, not when the entry is added.
    zip_close(archive);
    return path;
}

void DocxOf50000Paragraphs(benchmark::State &state)
{
    const QString path = docxWith(50'000);
    for (auto _ : state) {
        auto markdown = DocumentTextExtractor::extractMarkdown(path);
        benchmark::DoNotOptimize(markdown);
        // A failed read is reported as an error, so it cannot pass for a very fast one.
        if (!markdown)
            state.SkipWithError("extraction failed");
    }
}
BENCHMARK(DocxOf50000Paragraphs)->Unit(benchmark::kMillisecond);

void SheetOf450By60(benchmark::State &state)
{
    QByteArray rows;
    for (int r = 1; r <= 450; ++r) {
        rows += "<row r=\"" + QByteArray::number(r) + "\">";
        // A cell of type "s" holds an index into the shared strings. The remainder keeps it within
        // the 500 entries built below: row 8, column 20 gives 500, which wraps to 0.
        for (int c = 0; c < 60; ++c)
            rows += "<c t=\"s\"><v>" + QByteArray::number((r * 60 + c) % 500) + "</v></c>";
        rows += "</row>";
    }
    const QByteArray sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    QByteArray shared = "<sst>";
    for (int i = 0; i < 500; ++i)
        shared += "<si><t>valor " + QByteArray::number(i) + "</t></si>";
    shared += "</sst>";
    for (auto _ : state) {
        // The XML parts are passed in directly, so no unzipping is timed here.
        auto markdown = OfficeOpenXMLMarkdown::fromXlsx(shared, {{QStringLiteral("Dados"), sheet}});
        benchmark::DoNotOptimize(markdown);
    }
}
BENCHMARK(SheetOf450By60)->Unit(benchmark::kMillisecond);

void PhotoOf6000By4000ToVisionSize(benchmark::State &state)
{
    const QString path = benchFolder().filePath(QStringLiteral("photo.jpg"));
    if (!QFile::exists(path)) {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&photo);
        // Forty bands of 100 rows, each 10 degrees of hue further on: y = 3500 gives 350, and y =
        // 3600 wraps to 0.
        for (int y = 0; y < 4000; y += 100)
            painter.fillRect(0, y, 6000, 100, QColor::fromHsv((y / 10) % 360, 160, 200));
        // The painter has to let go of the image before it is saved.
        painter.end();
        photo.save(path, "JPEG", 90);
    }
    for (auto _ : state) {
        // Starts from the path each round, so reading and decoding the JPEG count towards the
        // time.
        auto encoded = ImageDownscaler::encode(path);
        benchmark::DoNotOptimize(encoded);
        if (!encoded)
            state.SkipWithError("encoding failed");
    }
}
BENCHMARK(PhotoOf6000By4000ToVisionSize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set ahead of the application object, which reads it on construction, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
