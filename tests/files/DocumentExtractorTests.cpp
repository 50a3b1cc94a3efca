// Documents read from disk: packages with their entry rules, a hostile package, PDF
// pages with font-size headings, HTML, a LibreOffice conversion, plain-text joining and
// the free names of files written beside a document.
#include "FilesTestSupport.h"
#include "OfficeFixtures.h"
#include "files/DocumentTextExtractor.h"
#include "files/PrivateTempFolder.h"
#include "files/ToolRunner.h"
#include "files/ZipPackage.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;
namespace Extractor = orv::DocumentTextExtractor;

namespace {

// Builds its input at run time: zipAt() packs office documents from XML strings, pdfAt() draws PDF
// pages with chosen font sizes. Both return the full path, ready for the extractor.
class DocumentFiles : public TempTree {
protected:
    QString zipAt(const QString &name, const ZipEntries &entries)
    {
        const QString file = path(name);
        EXPECT_TRUE(writeZip(file, entries));
        return file;
    }

    // One page per entry: lines of (point size, text); an empty list leaves the page blank.
    QString pdfAt(const QString &name, const QList<QList<std::pair<int, QString>>> &pages)
    {
        const QString file = path(name);
        QPdfWriter writer(file);
        // At 72 dots per inch one drawing unit is one point, so the positions below and the font
        // sizes share a scale.
        writer.setResolution(72);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The painter has already opened the first page, so calling newPage() for it would put
            // a blank page in front.
            if (i > 0)
                writer.newPage();
            int y = 60;
            for (const auto &[size, text] : pages.at(i)) {
                QFont font(u"DejaVu Sans"_s);
                font.setPointSize(size);
                painter.setFont(font);
                painter.drawText(50, y, text);
                // The gap grows with the font size, which keeps the lines far enough apart to be
                // read as separate paragraphs.
                y += size * 3;
            }
        }
        // Ending the painter completes the PDF, and the writer goes out of scope on return, so the
        // caller finds a finished file.
        painter.end();
        return file;
    }
};

TEST_F(DocumentFiles, WordPackageGetsItsNameAsHeaderUnlessItOpensWithOne)
{
    const QString plain = zipAt(u"Relatório.docx"_s, {{u"word/document.xml"_s, wordBody(wordParagraph("Olá"))}});
    // The text has no heading of its own, so the file name without its extension becomes one.
    EXPECT_EQ(Extractor::extractMarkdown(plain).value().toStdString(), "# Relatório\n\nOlá");

    const QString titled = zipAt(u"t.DOCX"_s, {{u"word/document.xml"_s,
                                                wordBody(wordParagraph("Topo", R"(<w:pStyle w:val="Title"/>)"))}});
    // The Title style already gives a level-one heading, so the name "t" is not put above it. The
    // extension is matched in any letter case.
    EXPECT_EQ(Extractor::extractMarkdown(titled).value().toStdString(), "# Topo");

    const auto sections = Extractor::analysisSections(plain).value();
    ASSERT_EQ(sections.size(), 1);
    // A Word document is one section titled after the file. It has no page index, unlike a PDF
    // section.
    EXPECT_EQ(sections.first(), (DocumentAnalysisSection{u"Relatório"_s, u"# Relatório\n\nOlá"_s, std::nullopt}));
}

TEST_F(DocumentFiles, PresentationSlidesInNumberOrderEachItsOwnSection)
{
    // The entries are out of order on purpose, and one is a relations file whose name contains
    // slide1.xml. Slides must come out as 1, 2, 10, where sorting by text would give 1, 10, 2, and
    // the relations file must not count as a slide.
    const QString deck = zipAt(u"deck.pptx"_s, {{u"ppt/slides/slide10.xml"_s, slideXml(slideShape("title", {"Dez"}))},
                                               {u"ppt/slides/_rels/slide1.xml.rels"_s, "<Relationships/>"},
                                               {u"ppt/slides/slide2.xml"_s, slideXml(slideShape({}, {"dois"}))},
                                               {u"ppt/slides/slide1.xml"_s, slideXml(slideShape({}, {"um"}))}});
    const auto sections = Extractor::analysisSections(deck).value();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections.at(0), (DocumentAnalysisSection{u"Slide 1"_s, u"um"_s, std::nullopt}));
    EXPECT_EQ(sections.at(1).title, u"Slide 2"_s);
    // A shape marked as title becomes a level-three heading, which leaves the levels above it for
    // the document and slide headings.
    EXPECT_EQ(sections.at(2), (DocumentAnalysisSection{u"Slide 10"_s, u"### Dez"_s, std::nullopt}));

    const QString empty = zipAt(u"e.pptx"_s, {{u"ppt/presentation.xml"_s, "<p/>"}});
    // A package without slides is an error and not an empty document.
    EXPECT_EQ(Extractor::extractMarkdown(empty).error(),
              ExtractorError::parseFailed(u"Nenhum slide encontrado no PPTX."_s));
}

TEST_F(DocumentFiles, WorkbookSheetsNamedFromTheWorkbookOrTheirEntry)
{
    // The workbook names one sheet, with sheetId 2, and that name goes to sheet2.xml. The others
    // keep their entry names, and sheetX, having no number, comes last.
    const QString book = zipAt(
        u"b.xlsx"_s,
        {{u"xl/workbook.xml"_s, R"(<workbook><sheets><sheet name="Custos" sheetId="2" r:id="x"/></sheets></workbook>)"},
         {u"xl/worksheets/sheetX.xml"_s, sheetXml("<row><c><v>x</v></c></row>")},
         {u"xl/worksheets/sheet2.xml"_s, sheetXml("<row><c><v>2</v></c></row>")},
         {u"xl/worksheets/sheet1.xml"_s, sheetXml("<row><c><v>1</v></c></row>")}});
    const auto sections = Extractor::analysisSections(book).value();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections.at(0).title, u"sheet1"_s);
    EXPECT_EQ(sections.at(1).title, u"Custos"_s);
    // The single row is used as the table header, and an empty row follows so that the table has a
    // body.
    EXPECT_EQ(sections.at(1).markdown, u"| 2 |\n| --- |\n|  |"_s);
    EXPECT_EQ(sections.at(2).title, u"sheetX"_s);
}

TEST_F(DocumentFiles, HostilePackagesFailWithoutReadingTooMuch)
{
    // 2 MiB of zeros deflate to a few KiB; with a 1 MiB cap the entry is refused.
    const QString bomb = zipAt(u"bomb.docx"_s, {{u"word/document.xml"_s, QByteArray(2 << 20, '\0')}});
    auto package = ZipPackage::open(bomb, 1 << 20);
    // Opening succeeds because the cap applies to an entry when it is read: 2,097,152 bytes
    // against 1,048,576.
    ASSERT_TRUE(package.has_value());
    const auto read = package->read(u"word/document.xml"_s);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().message.startsWith(u"Entrada grande demais: word/document.xml"_s));

    // Entry names are exact: a pattern character matches nothing else.
    const QString patterned = zipAt(u"p.docx"_s, {{u"word/document.xml"_s, wordBody(wordParagraph("x"))}});
    EXPECT_FALSE(ZipPackage::open(patterned)->read(u"word/*.xml"_s).has_value());

    put(u"fake.docx"_s, "not a zip");
    EXPECT_EQ(Extractor::extractMarkdown(path(u"fake.docx"_s)).error().kind, ExtractorError::Kind::parseFailed);
    // No notes.txt was written, so the extension must be judged before the file is opened.
    EXPECT_EQ(Extractor::extractMarkdown(path(u"notes.txt"_s)).error(),
              ExtractorError::unsupported(u"Formato não suportado: .txt"_s));
}

TEST_F(DocumentFiles, PdfPagesKeepTheirHeadingsAndTextlessPagesStayEmpty)
{
    // Sizes 24, 16 and 13 give a level-one heading, a level-two heading and body text. The second
    // page has nothing drawn on it.
    const QString pdf = pdfAt(u"Manual.PDF"_s, {{{24, u"Grande"_s}, {16, u"Media"_s}, {13, u"Corpo do texto."_s}},
                                                {},
                                                {{11, u"Fim."_s}}});
    const auto markdown = Extractor::extractMarkdown(pdf);
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message.toStdString();
    // The blank page keeps its own heading with nothing under it, so the page numbers stay true to
    // the PDF.
    EXPECT_EQ(markdown->toStdString(), "# Manual\n\n## Página 1\n\n# Grande\n\n## Media\n\nCorpo do texto.\n\n"
                                       "## Página 2\n\n## Página 3\n\nFim.");

    const auto sections = Extractor::analysisSections(pdf).value();
    ASSERT_EQ(sections.size(), 3);
    // The title counts pages from 1, but the stored index counts from 0: "Página 2" has index 1.
    EXPECT_EQ(sections.at(1), (DocumentAnalysisSection{u"Página 2"_s, QString(), 1}));
    EXPECT_EQ(sections.at(2).pdfPageIndex, 2);

    const QString scanned = pdfAt(u"scan.pdf"_s, {{}, {}});
    EXPECT_EQ(Extractor::extractMarkdown(scanned).error(),
              ExtractorError::empty(u"PDF sem texto extraível (possivelmente baseado em imagens)."_s));
    // With no text on any page, extractMarkdown() fails, yet the sections are still returned, one
    // per page. Their indexes can be passed to pdfPageJpegBase64() to get the page as an image.
    EXPECT_EQ(Extractor::analysisSections(scanned).value().size(), 2);
    const auto page = Extractor::pdfPageJpegBase64(scanned, 1);
    ASSERT_TRUE(page.has_value());
    // Naming the format makes the load fail for anything but a JPEG.
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(page->toLatin1()), "JPEG").isNull());

    // The file starts with a PDF signature but has no structure behind it, so the failure comes
    // from opening it.
    put(u"broken.pdf"_s, "%PDF-1.4 nothing");
    EXPECT_EQ(Extractor::extractMarkdown(path(u"broken.pdf"_s)).error(),
              ExtractorError::parseFailed(u"Não foi possível abrir o PDF."_s));
}

TEST_F(DocumentFiles, HtmlHeadingsListsAndTables)
{
    put(u"p.html"_s, "<html><head><meta charset=\"utf-8\"></head><body><h1>Título</h1><p>Texto</p>"
                     "<ul><li>um</li></ul><table><tr><td>a</td><td>b|c</td></tr></table></body></html>");
    // The bar inside a cell is escaped, or it would split the cell in two. As with a worksheet,
    // one row becomes the header above an empty row.
    EXPECT_EQ(Extractor::extractMarkdown(path(u"p.html"_s)).value().toStdString(),
              "# Título\nTexto\n- um\n\n| a | b\\|c |\n| --- | --- |\n|  |  |");
}

TEST_F(DocumentFiles, LegacyFormatsAreConvertedByLibreOffice)
{
    if (!ToolRunner::resolve(u"soffice"_s))
        GTEST_SKIP() << "LibreOffice is not installed";
    put(u"carta.rtf"_s, "{\\rtf1\\ansi\\fs48 Titulo\\par\\fs24 Corpo com acentua\\u231\\'e7\\u227\\'e3o.\\par}");
    const auto markdown = Extractor::extractMarkdown(path(u"carta.rtf"_s));
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message.toStdString();
    // The larger line has no heading style; its size alone makes it a heading.
    EXPECT_EQ(markdown->toStdString(), "# Titulo\nCorpo com acentuação.");

    // A legacy presentation, made here from a flat OpenDocument one, is read slide by slide.
    put(u"deck.fodp"_s,
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document )"
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" )"
        R"(office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>)"
        R"(<draw:page draw:name="a"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="3cm">)"
        R"(<draw:text-box><text:p>Primeiro slide</text:p></draw:text-box></draw:frame></draw:page>)"
        R"(</office:presentation></office:body></office:document>)");
    ToolRun make;
    make.program = *ToolRunner::resolve(u"soffice"_s);
    // A profile inside the temporary tree keeps this run apart from the user's own LibreOffice,
    // which might be open and holding its profile.
    make.arguments = {u"--headless"_s, u"-env:UserInstallation=file://"_s + path(u"profile"_s), u"--convert-to"_s,
                      u"ppt"_s, u"--outdir"_s, tmp.path(), path(u"deck.fodp"_s)};
    ASSERT_TRUE(ToolRunner::run(make).succeeded());
    const auto slides = Extractor::extractMarkdown(path(u"deck.ppt"_s));
    ASSERT_TRUE(slides.has_value()) << slides.error().message.toStdString();
    EXPECT_EQ(slides->toStdString(), "# deck\n\n## Slide 1\n\nPrimeiro slide");
}

TEST(DocumentPlainText, HardWrappedLinesJoinIntoParagraphs)
{
    // A line ending in a letter or comma continues in the next; one ending in a full stop or digit
    // closes the paragraph. In the last case "\r\n\r\n" makes a blank line, the lone "\r" is a
    // plain line end, and the spaces around "b" and "c" are trimmed, giving "b c".
    const std::pair<const char *, std::pair<QString, QString>> cases[] = {
        {"letter_and_comma_join_with_a_space", {u"uma linha\ncontinua,\nassim"_s, u"uma linha continua, assim"_s}},
        {"full_stop_and_digit_end_the_paragraph", {u"Fim.\nNovo 1\nOutro"_s, u"Fim.\n\nNovo 1\n\nOutro"_s}},
        {"hyphen_joins_the_split_word", {u"pala-\nvra"_s, u"palavra"_s}},
        {"blank_line_and_crlf_end_paragraphs", {u"a\r\n\r\n  b  \r c"_s, u"a\n\nb c"_s}},
    };
    for (const auto &[name, io] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Extractor::normalizePlain(io.first), io.second);
    }
}

TEST_F(DocumentFiles, FreeNamesBesideADocumentNeverReplaceAFile)
{
    put(u"a.md"_s);
    put(u"a 2.md"_s);
    put(u"Makefile"_s);
    // Numbering starts at 2, and that name is taken as well, so 3 is the first free one.
    EXPECT_EQ(Extractor::uniqueDestination(path(u"a.md"_s)).value(), path(u"a 3.md"_s));
    EXPECT_EQ(Extractor::uniqueDestination(path(u"b.md"_s)).value(), path(u"b.md"_s));
    // Without an extension the number goes at the very end.
    EXPECT_EQ(Extractor::uniqueDestination(path(u"Makefile"_s)).value(), path(u"Makefile 2"_s));

    put(u"full.md"_s);
    // Takes the numbers 2 to 100, after which the search gives up with an error and does not reuse
    // a name.
    for (int n = 2; n <= 100; ++n)
        put(u"full "_s + QString::number(n) + u".md"_s);
    EXPECT_EQ(Extractor::uniqueDestination(path(u"full.md"_s)).error(),
              ExtractorError::writeFailed(path(u"full.md"_s)));
    EXPECT_FALSE(Extractor::writeBeside(path(u"full.md"_s), u"new"_s).has_value());
    // "x" is what put() writes by default, so the file is unchanged after the refused write.
    EXPECT_EQ(read(u"full.md"_s), "x");

    // uniqueDestination() creates nothing, so "a 3.md" is still free after the call above.
    EXPECT_EQ(Extractor::writeBeside(path(u"a.md"_s), u"três"_s).value(), path(u"a 3.md"_s));
    EXPECT_EQ(read(u"a 3.md"_s), "três");
    EXPECT_EQ(read(u"a.md"_s), "x");
}

TEST_F(DocumentFiles, ConverterFoldersArePrivateToTheUser)
{
    const auto base = PrivateTempFolder::base();
    ASSERT_TRUE(base.has_value()) << base.error().toStdString();
    // The mask tests three bits: reading by the group, and reading and writing by others.
    EXPECT_EQ(QFileInfo(*base).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    folder(u"open"_s);
    ASSERT_TRUE(QFile::setPermissions(path(u"open"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                            | QFile::ReadOther | QFile::ExeOther));
    // A folder that others can read is not refused but tightened: the call succeeds, and the next
    // line finds the permission gone.
    EXPECT_TRUE(PrivateTempFolder::checkPrivate(path(u"open"_s)).has_value());
    EXPECT_FALSE(QFileInfo(path(u"open"_s)).permissions() & QFile::ReadOther);

    // A link planted where the folder should be is refused, not followed.
    ASSERT_TRUE(QFile::link(path(u"open"_s), path(u"planted"_s)));
    EXPECT_FALSE(PrivateTempFolder::checkPrivate(path(u"planted"_s)).has_value());
}

} // namespace
