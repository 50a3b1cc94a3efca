/*
 * Reads PDFs, office documents and HTML as Markdown, and also writes text beside a file and
 * renders a PDF page as a JPEG. extractMarkdown() checks the extension, lets readerFor() choose
 * the reader, then adds a title and cuts overlong text. PDFs go through pdftohtml,
 * markdownFromPdfXml() and pageMarkdown(), with Qt Pdf filling pages left empty. Newer office
 * packages are read from their XML parts, while older formats are first converted by LibreOffice
 * and then read as PPTX or HTML. analysisSections() gives the same content in pieces. The
 * LibreOffice profile is the state shared between calls, guarded by officeMutex().
 */
#include "files/DocumentTextExtractor.h"

#include "files/OfficeOpenXMLMarkdown.h"
#include "files/PdfModule.h"
#include "files/PrivateTempFolder.h"
#include "files/ToolRunner.h"
#include "files/ZipPackage.h"
#include "platform/BlankTrim.h"
#include "platform/Graphemes.h"
#include "utils/SafeFileOps.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

namespace orv::DocumentTextExtractor {

namespace {

using Markdown = std::expected<QString, ExtractorError>;

constexpr auto kPdfToHtmlTimeout = std::chrono::seconds(120);
// This run happens while officeMutex() is held, so one slow conversion can keep the next waiting
// this long.
constexpr auto kOfficeTimeout = std::chrono::seconds(180);
// The last number uniqueDestination() tries; counting from 2, that makes 99 numbered names.
constexpr int kMaxFreeNameNumber = 100;

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// The name without its last extension; a name that is all extension (".env") stays whole.
QString nameWithoutExtension(const QString &path)
{
    // Only the last extension goes: "report.v2.pdf" gives "report.v2".
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    return base.isEmpty() ? info.fileName() : base;
}

// Shared by the PDF and LibreOffice readers, so a cancelled read carries the same text from
// either.
ExtractorError cancelledError()
{
    return ExtractorError::parseFailed(u"Extração cancelada."_s);
}

// ---- Font-size headings --------------------------------------------------------------

QString headingLine(double pointSize, const QString &text)
{
    // Tested from the largest size down: 22 gives "#", 18 gives "##", 14.5 gives "###", and 13.9
    // stays plain text. The PDF and HTML readers both use these limits.
    if (pointSize >= 22)
        return u"# "_s + text;
    if (pointSize >= 16)
        return u"## "_s + text;
    if (pointSize >= 14)
        return u"### "_s + text;
    return text;
}

// ---- PDF -------------------------------------------------------------------------------

// One page's lines as pdftohtml places them: headings by size, the other lines
// gathered into paragraphs (a gap taller than half a line starts a new one) and joined
// as plain text.
struct PdfLine {
    int top = 0;
    int height = 0;
    // Stays 0 when the line names a font that was not declared, and the line then counts as body
    // text.
    double size = 0;
    QString text;
};

// Plain lines collect in `plain` until a heading or the end of the page flushes them through
// normalizePlain(), which decides how they join. Headings are written at once, so the text before
// them has to be flushed first to keep the order.
QString pageMarkdown(const QList<PdfLine> &lines)
{
    QStringList out;
    QString plain;
    const auto flushPlain = [&] {
        if (const QString joined = normalizePlain(plain); !joined.isEmpty())
            out << joined << QString();
        plain.clear();
    };
    const PdfLine *previous = nullptr;
    for (const PdfLine &line : lines) {
        const QString text = line.text.simplified();
        if (text.isEmpty())
            continue;
        // Must equal the lowest limit in headingLine(). With a lower value here, body lines would
        // each be written alone, without a heading mark.
        if (line.size >= 14) {
            flushPlain();
            out << headingLine(line.size, text) << QString();
        } else {
            if (!plain.isEmpty()) {
                // After a line at top 100 with height 12, one at 115 leaves a gap of 3 and
                // continues the paragraph; one at 120 leaves 8, more than 6, and starts a new one.
                // A line placed higher up gives a negative gap and also continues.
                const bool gap = previous && line.top - (previous->top + previous->height) > previous->height / 2;
                plain += gap ? u"\n\n"_s : u"\n"_s;
            }
            plain += text;
        }
        // Blank lines were skipped above, so gaps are measured from the last line that had text.
        previous = &line;
    }
    flushPlain();
    return OfficeOpenXMLMarkdown::collapseBlankLines(out.join(u'\n')).trimmed();
}

std::optional<QString> pdfPageTextFromQtPdf(pdf::Document &document, int page)
{
    const QString text = document.pageText(page);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return normalizePlain(text);
}

// Every page's Markdown (possibly empty), from pdftohtml when it runs, else from Qt Pdf.
std::expected<QStringList, ExtractorError> pdfPages(const QString &path, const CancellationToken &cancel)
{
    // Opened even when pdftohtml will do the reading: its page count fixes how many entries the
    // result has, and it is the fallback for single pages.
    const std::unique_ptr<pdf::Document> document = pdf::open(path);
    if (!document)
        return std::unexpected(ExtractorError::parseFailed(u"Não foi possível abrir o PDF."_s));
    const int count = document->pageCount();
    QStringList fromPoppler;
    if (const auto program = ToolRunner::resolve(u"pdftohtml"_s); program && count > 0) {
        ToolRun run;
        run.program = *program;
        // -zoom 1: font sizes in points; -i: no images; the path after "--"-free absolute form.
        run.arguments = {u"-xml"_s, u"-i"_s, u"-q"_s, u"-zoom"_s, u"1"_s, u"-stdout"_s,
                         QFileInfo(path).absoluteFilePath()};
        run.timeout = kPdfToHtmlTimeout;
        run.cancel = cancel;
        const ToolResult result = ToolRunner::run(run);
        if (result.cancelled)
            return std::unexpected(cancelledError());
        // A failed run is not an error. `fromPoppler` stays empty, and each page is then read
        // through Qt Pdf.
        if (result.succeeded())
            fromPoppler = markdownFromPdfXml(result.standardOutput);
    }
    QStringList pages;
    for (int i = 0; i < count; ++i) {
        if (cancel.isCancelled())
            return std::unexpected(cancelledError());
        // The choice is made page by page, so one page that pdftohtml found empty can still get
        // its text from Qt Pdf. Each page adds exactly one entry, and an entry's index is
        // therefore the page index, which analysisSections() relies on.
        if (i < fromPoppler.size() && !fromPoppler.at(i).trimmed().isEmpty()) {
            pages << fromPoppler.at(i);
            continue;
        }
        pages << pdfPageTextFromQtPdf(*document, i).value_or(QString());
    }
    return pages;
}

Markdown markdownFromPdf(const QString &path, const CancellationToken &cancel)
{
    auto pages = pdfPages(path, cancel);
    if (!pages)
        return std::unexpected(pages.error());
    QStringList lines;
    // The page headings alone make the output non-empty, so whether any page had text must be
    // tracked apart.
    bool anyText = false;
    for (qsizetype i = 0; i < pages->size(); ++i) {
        // Pages without text keep their heading, so the numbers agree with the PDF's pages.
        lines << u"## Página "_s + QString::number(i + 1) << QString();
        const QString text = pages->at(i);
        if (!text.isEmpty()) {
            lines << text;
            anyText = anyText || !text.trimmed().isEmpty();
        }
        lines << QString();
    }
    if (!anyText)
        return std::unexpected(ExtractorError::empty(u"PDF sem texto extraível (possivelmente baseado em imagens)."_s));
    return OfficeOpenXMLMarkdown::collapseBlankLines(lines.join(u'\n'));
}

// ---- Office Open XML packages ------------------------------------------------------------

Markdown markdownFromDocx(const QString &path)
{
    auto package = ZipPackage::open(path);
    if (!package)
        return std::unexpected(package.error());
    auto xml = package->read(u"word/document.xml"_s);
    if (!xml)
        return std::unexpected(xml.error());
    return OfficeOpenXMLMarkdown::fromDocx(*xml);
}

// "ppt/slides/slide12.xml" → 12; nothing for names without a number.
std::optional<qint64> slideNumber(const QString &entry)
{
    QString rest = entry.section(u'/', -1);
    rest.remove(u"slide"_s);
    rest.remove(u".xml"_s);
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    return ok && !rest.isEmpty() ? std::optional(number) : std::nullopt;
}

// Gathers the slide parts of the package, orders them by the number in their names and hands them
// on as one list. One slide that cannot be read fails the whole presentation, so no slide goes
// missing unnoticed.
Markdown markdownFromPptx(const QString &path)
{
    auto package = ZipPackage::open(path);
    if (!package)
        return std::unexpected(package.error());
    QList<std::pair<qint64, QString>> kept;
    for (const QString &entry : package->entries()) {
        const QString lower = entry.toLower();
        if (!lower.startsWith(u"ppt/slides/slide") || !lower.endsWith(u".xml") || lower.contains(u"_rels"))
            continue;
        if (const auto number = slideNumber(entry))
            kept.append({*number, entry});
    }
    // Sorted by number because, as text, "slide10" would come before "slide2".
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (kept.isEmpty())
        return std::unexpected(ExtractorError::parseFailed(u"Nenhum slide encontrado no PPTX."_s));
    QList<OfficeOpenXMLMarkdown::Slide> slides;
    for (const auto &[number, entry] : kept) {
        auto xml = package->read(entry);
        if (!xml)
            return std::unexpected(xml.error());
        slides.append({number, *xml});
    }
    return OfficeOpenXMLMarkdown::fromPptxSlides(slides);
}

// "xl/worksheets/sheet3.xml" gives 3. A name without a number gives the largest value, so that
// sheet is kept and sorts last, whereas a slide without a number is left out.
qint64 sheetIndex(const QString &entry)
{
    QString rest = QFileInfo(entry.section(u'/', -1)).completeBaseName();
    rest.remove(u"sheet"_s, Qt::CaseInsensitive);
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    return ok && !rest.isEmpty() ? number : std::numeric_limits<qint64>::max();
}

// Names are a nicety: a workbook part that is absent, unreadable or not UTF-8 gives an empty
// table, and markdownFromXlsx() falls back to the file names.
QHash<qint64, QString> workbookSheetNames(const ZipPackage &package, const QStringList &entries)
{
    QHash<qint64, QString> names;
    const auto workbook = std::find_if(entries.cbegin(), entries.cend(),
                                       [](const QString &e) { return e.toLower() == u"xl/workbook.xml"; });
    if (workbook == entries.cend())
        return names;
    const auto bytes = package.read(*workbook);
    if (!bytes)
        return names;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return names;
    // The two attributes may come in either order, hence two alternatives, and [^>]* keeps a match
    // inside one element. name="Vendas" sheetId="3" fills groups 3 and 4 and files "Vendas" under
    // 3.
    static const QRegularExpression pattern(uR"re(sheetId="(\d+)"[^>]*name="([^"]+)"|name="([^"]+)"[^>]*sheetId="(\d+)")re"_s);
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // capturedStart() is -1 for a group that took no part, which tells which alternative
        // matched.
        const bool first = match.capturedStart(1) >= 0;
        const QString number = first ? match.captured(1) : match.captured(4);
        names.insert(number.toLongLong(), first ? match.captured(2) : match.captured(3));
    }
    return names;
}

Markdown markdownFromXlsx(const QString &path)
{
    auto package = ZipPackage::open(path);
    if (!package)
        return std::unexpected(package.error());
    const QStringList entries = package->entries();
    std::optional<QByteArray> shared;
    // A workbook may lack this part, and `shared` then stays empty. If the part is there but
    // cannot be read, the whole extraction fails.
    for (const QString &entry : entries) {
        if (entry.toLower() != u"xl/sharedstrings.xml")
            continue;
        auto bytes = package->read(entry);
        if (!bytes)
            return std::unexpected(bytes.error());
        shared = *bytes;
        break;
    }
    const QHash<qint64, QString> names = workbookSheetNames(*package, entries);
    QStringList sheets;
    for (const QString &entry : entries) {
        const QString lower = entry.toLower();
        if (lower.startsWith(u"xl/worksheets/sheet") && lower.endsWith(u".xml") && !lower.contains(u"_rels"))
            sheets.append(entry);
    }
    std::stable_sort(sheets.begin(), sheets.end(),
                     [](const QString &a, const QString &b) { return sheetIndex(a) < sheetIndex(b); });
    if (sheets.isEmpty())
        return std::unexpected(ExtractorError::parseFailed(u"Nenhuma planilha encontrada no XLSX."_s));
    QList<OfficeOpenXMLMarkdown::Sheet> parts;
    for (qsizetype position = 0; position < sheets.size(); ++position) {
        const QString &entry = sheets.at(position);
        // The number in the file name is tried as a sheet id, then the position, then the bare
        // file name is used. If "sheet2.xml" comes first and id 2 has no name, id 1 is asked, and
        // failing that the sheet is called "sheet2".
        QString name = names.value(sheetIndex(entry));
        if (name.isEmpty())
            name = names.value(position + 1);
        if (name.isEmpty())
            name = QFileInfo(entry.section(u'/', -1)).completeBaseName();
        auto bytes = package->read(entry);
        if (!bytes)
            return std::unexpected(bytes.error());
        parts.append({name, *bytes});
    }
    return OfficeOpenXMLMarkdown::fromXlsx(shared, parts);
}

// ---- HTML and the LibreOffice conversion -------------------------------------------------

Markdown markdownFromHtmlText(const QString &html, const QString &path)
{
    // `path` serves only the error text. After a conversion it is still the user's own document,
    // not the temporary HTML file.
    const QString markdown = markdownFromHtml(html);
    if (markdown.trimmed().isEmpty())
        return std::unexpected(ExtractorError::empty(u"Nenhum texto extraível em "_s + fileNameOf(path) + u"."_s));
    return markdown;
}

// Uses the encoding the HTML itself declares, and UTF-8 when it declares none.
QString decodeHtml(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    return decoder(bytes);
}

Markdown markdownFromHtmlFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ExtractorError::parseFailed(u"Falha ao interpretar "_s + fileNameOf(path) + u"."_s));
    return markdownFromHtmlText(decodeHtml(file.readAll()), path);
}

// LibreOffice hands a conversion to a running instance of the same profile, so the
// application keeps a profile of its own and runs one conversion at a time.
std::mutex &officeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Converts into a temporary folder and reads the result from there. ppt becomes pptx and goes to
// markdownFromPptx(); the other formats become HTML. QTemporaryDir deletes the folder when this
// function returns, so the converted file has to be read to its end in here.
Markdown markdownFromOffice(const QString &path, const CancellationToken &cancel)
{
    const QString name = fileNameOf(path);
    const auto program = ToolRunner::resolve(u"soffice"_s);
    if (!program)
        return std::unexpected(ExtractorError::parseFailed(u"LibreOffice indisponível para "_s + name + u"."_s));
    const auto base = PrivateTempFolder::base();
    if (!base)
        return std::unexpected(ExtractorError::parseFailed(base.error()));
    QTemporaryDir output(*base + u"/convert-XXXXXX"_s);
    if (!output.isValid())
        return std::unexpected(ExtractorError::parseFailed(u"Não foi possível converter "_s + name + u"."_s));
    const QString profile = *base + u"/office-profile"_s;
    // Held until the function returns. A call waiting here does not look at its token; a
    // cancellation takes effect once its own run has begun.
    std::lock_guard lock(officeMutex());
    // The folder outlives the call and is normally there already, so it is checked on each call,
    // after mkpath() and before LibreOffice is pointed at it.
    QDir().mkpath(profile);
    if (auto checked = PrivateTempFolder::checkPrivate(profile); !checked)
        return std::unexpected(ExtractorError::parseFailed(checked.error()));
    // An absolute path begins with "/", so a document named "-x.doc" is not taken for an option.
    const QString source = QFileInfo(path).absoluteFilePath();
    // Impress exports HTML as pictures of the slides; as a package the text of a
    // presentation is read like any other.
    const bool presentation = extensionOf(path) == u"ppt";
    const QString format = presentation ? u"pptx"_s : u"html"_s;
    ToolRun run;
    run.program = *program;
    // UserInstallation expects a URL, so the profile path is percent-encoded; a space or accent in
    // it would otherwise break the argument.
    run.arguments = {u"--headless"_s,
                     u"--norestore"_s,
                     u"--nologo"_s,
                     u"--nolockcheck"_s,
                     u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                     u"--convert-to"_s,
                     format,
                     u"--outdir"_s,
                     output.path(),
                     source};
    run.timeout = kOfficeTimeout;
    run.cancel = cancel;
    const ToolResult result = ToolRunner::run(run);
    if (result.cancelled)
        return std::unexpected(cancelledError());
    if (!result.started)
        return std::unexpected(ExtractorError::parseFailed(u"LibreOffice indisponível para "_s + name + u"."_s));
    // LibreOffice names its output after the source, replacing the last extension: "a.b.doc"
    // becomes "a.b.html". The file itself is checked besides the exit code, and one that is
    // missing or empty counts as a failed conversion.
    QFile converted(output.filePath(QFileInfo(source).completeBaseName() + u'.' + format));
    if (!result.succeeded() || !converted.open(QIODevice::ReadOnly) || converted.size() == 0)
        return std::unexpected(ExtractorError::parseFailed(u"Não foi possível converter "_s + name
                                                           + u". Exporte para .docx, .pptx ou .xlsx."_s));
    if (presentation)
        return markdownFromPptx(converted.fileName());
    return markdownFromHtmlText(decodeHtml(converted.readAll()), path);
}

// ---- Readers by extension -------------------------------------------------------------

Markdown readerFor(const QString &extension, const QString &path, const CancellationToken &cancel)
{
    // Expects an extension from supportedExtensions(). What no branch names goes to LibreOffice:
    // doc, ppt, xls, rtf and odt. An extension added to that list lands there too unless it gets a
    // branch here. Only the PDF and LibreOffice readers take the token, so the others run to their
    // end.
    if (extension == u"pdf")
        return markdownFromPdf(path, cancel);
    if (extension == u"docx" || extension == u"docm" || extension == u"dotx")
        return markdownFromDocx(path);
    if (extension == u"pptx" || extension == u"pptm" || extension == u"potx")
        return markdownFromPptx(path);
    if (extension == u"xlsx" || extension == u"xlsm")
        return markdownFromXlsx(path);
    if (extension == u"html" || extension == u"htm")
        return markdownFromHtmlFile(path);
    return markdownFromOffice(path, cancel);
}

// Each "## " line opens a section, and the lines up to the next one are its body. What comes
// before the first is dropped, the document title included. "# T", "## A", "x", "## B" gives A
// with "x" and B with an empty body. "### " lines do not match and stay in the body.
QList<DocumentAnalysisSection> splitLevelTwoSections(const QString &markdown)
{
    QList<DocumentAnalysisSection> sections;
    QStringList body;
    // Fills in the section opened last, so it must run before a new one is appended and once more
    // after the loop, or the last section would stay empty.
    const auto close = [&] {
        if (!sections.isEmpty())
            sections.last().markdown = body.join(u'\n').trimmed();
        body.clear();
    };
    for (const QString &line : markdown.split(u'\n')) {
        if (line.startsWith(u"## ")) {
            close();
            sections.append({line.mid(3), QString(), std::nullopt});
        } else if (!sections.isEmpty()) {
            body.append(line);
        }
    }
    close();
    return sections;
}

} // namespace

const QStringList &supportedExtensions()
{
    static const QStringList extensions{u"pdf"_s,  u"docx"_s, u"docm"_s, u"dotx"_s, u"doc"_s, u"pptx"_s,
                                        u"pptm"_s, u"potx"_s, u"ppt"_s,  u"xlsx"_s, u"xlsm"_s, u"xls"_s,
                                        u"rtf"_s,  u"odt"_s,  u"html"_s, u"htm"_s};
    return extensions;
}

bool isSupported(const QString &path)
{
    return supportedExtensions().contains(extensionOf(path));
}

// The readers give raw Markdown; here it is trimmed, titled and limited. The extension is checked
// first, because readerFor() would pass an unknown one to LibreOffice.
std::expected<QString, ExtractorError> extractMarkdown(const QString &path, const CancellationToken &cancel)
{
    const QString extension = extensionOf(path);
    if (!supportedExtensions().contains(extension))
        return std::unexpected(ExtractorError::unsupported(u"Formato não suportado: ."_s + extension));
    auto read = readerFor(extension, path, cancel);
    if (!read)
        return std::unexpected(read.error());
    QString text = std::move(*read).trimmed();
    if (text.isEmpty())
        return std::unexpected(ExtractorError::empty(u"Nenhum texto extraível em "_s + fileNameOf(path) + u"."_s));
    // A text that already opens with a level-one heading keeps it. PDF text starts with "## Página
    // 1" and so gets the file name as its title.
    if (!text.startsWith(u"# "))
        text = u"# "_s + nameWithoutExtension(path) + u"\n\n"_s + text;
    // Fewer code units than the limit means fewer characters too: no count needed.
    if (text.size() <= kMaxCharacters)
        return text;
    const qsizetype characters = Graphemes::count(text);
    if (characters <= kMaxCharacters)
        return text;
    // The cut falls between whole characters, not code units. The notice comes on top of the limit
    // and gives the length before the cut, title included.
    return Graphemes::prefix(text, kMaxCharacters) + u"\n\n[... truncado — "_s + QString::number(characters)
           + u" caracteres total ...]\n"_s;
}

// Passes no token of the caller's and keeps only the message of an error, not its kind.
std::expected<QString, QString> readText(const QString &path)
{
    auto markdown = extractMarkdown(path);
    if (!markdown)
        return std::unexpected(markdown.error().message);
    return *markdown;
}

// A PDF gives one section per page, empty pages included, so one without any text succeeds here
// although extractMarkdown() refuses it. PDF pages are also not cut to kMaxCharacters, while the
// other formats come through extractMarkdown() and its limit.
std::expected<QList<DocumentAnalysisSection>, ExtractorError> analysisSections(const QString &path,
                                                                               const CancellationToken &cancel)
{
    const QString extension = extensionOf(path);
    if (!supportedExtensions().contains(extension))
        return std::unexpected(ExtractorError::unsupported(u"Formato não suportado: ."_s + extension));
    if (extension == u"pdf") {
        auto pages = pdfPages(path, cancel);
        if (!pages)
            return std::unexpected(pages.error());
        if (pages->isEmpty())
            return std::unexpected(ExtractorError::empty(u"O PDF não contém páginas."_s));
        QList<DocumentAnalysisSection> sections;
        // The title counts from 1 but the stored index from 0, the form pdfPageJpegBase64() takes.
        for (qsizetype i = 0; i < pages->size(); ++i)
            sections.append({u"Página "_s + QString::number(i + 1), pages->at(i).trimmed(), int(i)});
        return sections;
    }
    auto markdown = extractMarkdown(path, cancel);
    if (!markdown)
        return std::unexpected(markdown.error());
    static const QStringList split{u"pptx"_s, u"pptm"_s, u"potx"_s, u"xlsx"_s, u"xlsm"_s};
    // Presentations and workbooks are cut at their "## " lines. When there are none, the text
    // falls through and is returned as one section, as for the other formats.
    if (split.contains(extension)) {
        if (auto sections = splitLevelTwoSections(*markdown); !sections.isEmpty())
            return sections;
    }
    return QList<DocumentAnalysisSection>{{nameWithoutExtension(path), *markdown, std::nullopt}};
}

// When "a.pdf" is taken, "a 2.pdf" is tried, then "a 3.pdf" and so on. The name is not reserved,
// so a caller still has to create it without replacing.
std::expected<QString, ExtractorError> uniqueDestination(const QString &wanted)
{
    if (!SafeFileOps::exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    const QString folder = info.path();
    const QString name = nameWithoutExtension(wanted);
    // ".env" is all extension and already whole in `name`; without this case the next name would
    // be ".env 2.env" and not ".env 2".
    const QString extension = info.completeBaseName().isEmpty() ? QString() : info.suffix();
    for (int n = 2; n <= kMaxFreeNameNumber; ++n) {
        QString candidate = folder + u'/' + name + u' ' + QString::number(n);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        if (!SafeFileOps::exists(candidate))
            return candidate;
    }
    return std::unexpected(ExtractorError::writeFailed(wanted));
}

std::expected<QString, ExtractorError> writeBeside(const QString &wanted, const QString &text)
{
    const QString folder = QFileInfo(wanted).path();
    const QByteArray bytes = text.toUtf8();
    // A few rounds: another writer may take the free name between the look and the rename.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto destination = uniqueDestination(wanted);
        if (!destination)
            return destination;
        const QString temporary = SafeFileOps::temporarySibling(folder, u"write"_s);
        QFile file(temporary);
        // QFile buffers what it is given, so a full disk may show only at flush(). Checking it
        // here keeps a cut-off file from getting the final name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            file.remove();
            return std::unexpected(ExtractorError::writeFailed(*destination));
        }
        file.close();
        const auto moved = SafeFileOps::renameNoReplace(temporary, *destination);
        if (moved)
            return *destination;
        QFile::remove(temporary);
        // Only a name taken in the meantime is worth another round; other errors, such as a
        // missing permission, would simply repeat.
        if (moved.error().code != EEXIST)
            return std::unexpected(ExtractorError::writeFailed(*destination));
    }
    return std::unexpected(ExtractorError::writeFailed(wanted));
}

// Renders one page, counted from 0, and gives the JPEG as Base64 text. Whatever goes wrong, from a
// bad index to a failed save, the caller receives the same error.
std::expected<QString, ExtractorError> pdfPageJpegBase64(const QString &path, int pageIndex)
{
    const ExtractorError failed = ExtractorError::parseFailed(u"Não foi possível preparar a imagem para análise."_s);
    const std::unique_ptr<pdf::Document> document = pdf::open(path);
    if (!document || pageIndex < 0 || pageIndex >= document->pageCount())
        return std::unexpected(failed);
    const QSizeF page = document->pagePointSize(pageIndex);
    if (page.isEmpty())
        return std::unexpected(failed);
    // The page is fitted into 1600 x 2000 with its proportions kept, and small pages are enlarged.
    // A4 at 595 x 842 points is limited by its height and becomes 1413 x 2000. The lower bound
    // keeps an extremely thin page from rounding to 0 pixels.
    const QSize size = page.scaled(QSizeF(1600, 2000), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image = document->render(pageIndex, size);
    if (image.isNull())
        return std::unexpected(failed);
    // Pages are transparent where nothing is drawn; JPEG has no alpha, so lay them on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The unnamed painter is destroyed at the end of this statement, so the drawing is finished
    // before `flat` is saved.
    QPainter(&flat).drawImage(0, 0, image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", 78) || bytes.isEmpty())
        return std::unexpected(failed);
    return QString::fromLatin1(bytes.toBase64());
}

// Joins wrapped lines into paragraphs by looking at how the collected text ends. After a hyphen
// the next line is attached without it, "exem-" and "plo" giving "exemplo". After a letter or
// comma it follows a space. Any other ending, such as a full stop or a digit, closes the
// paragraph, as does a blank line.
QString normalizePlain(const QString &text)
{
    QString unified = text;
    // CRLF is replaced before the lone CR; the other way round each CRLF would become two breaks,
    // and the blank line between them would end a paragraph.
    unified.replace(u"\r\n"_s, u"\n"_s);
    unified.replace(u'\r', u'\n');
    QStringList paragraphs;
    QString current;
    const auto end = [&] {
        if (const QString done = BlankTrim::trimmed(current); !done.isEmpty())
            paragraphs.append(done);
        current.clear();
    };
    for (const QString &raw : unified.split(u'\n')) {
        const QString line = BlankTrim::trimmed(raw);
        if (line.isEmpty()) {
            end();
        } else if (current.isEmpty()) {
            current = line;
        } else if (current.endsWith(u'-')) {
            current.chop(1);
            current += line;
        } else if (const QChar last = current.back(); last.isLetter() || last == u',') {
            current += u' ' + line;
        } else {
            end();
            current = line;
        }
    }
    end();
    return paragraphs.join(u"\n\n"_s);
}

// Lets QTextDocument parse the HTML and walks its blocks in order. A block is written by the first
// case that fits: table, blank, heading, list item, then text whose font size may make it a
// heading.
QString markdownFromHtml(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList lines;
    QTextTable *lastTable = nullptr;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextTable *table = QTextCursor(block).currentTable()) {
            // Each cell has blocks of its own. The table is written whole at the first of them,
            // and the blocks that follow from the same table are passed over.
            if (table == lastTable)
                continue;
            lastTable = table;
            QList<QStringList> rows;
            for (int r = 0; r < table->rows(); ++r) {
                QStringList row;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    QTextCursor cursor = cell.firstCursorPosition();
                    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    // selectedText() marks paragraph breaks with U+2029. A Markdown table row has
                    // to stay on one line, so they become spaces.
                    row.append(cursor.selectedText().replace(QChar::ParagraphSeparator, u' ').simplified());
                }
                // Rows whose cells are all empty are dropped.
                if (std::any_of(row.cbegin(), row.cend(), [](const QString &cell) { return !cell.isEmpty(); }))
                    rows.append(row);
            }
            if (!rows.isEmpty())
                lines << QString() << OfficeOpenXMLMarkdown::markdownTable(rows) << QString();
            continue;
        }
        QString text = block.text();
        // A <br> arrives as U+2028 inside the block and becomes an ordinary line break.
        text.replace(QChar::LineSeparator, u'\n');
        text = text.trimmed();
        if (text.isEmpty()) {
            lines << QString();
            continue;
        }
        // A real heading tag wins over the font size. Markdown knows six levels, so deeper ones
        // are held at 6.
        if (const int level = block.blockFormat().headingLevel(); level > 0) {
            lines << QString(std::min(level, 6), u'#') + u' ' + text;
            continue;
        }
        // Numbered and nested lists are written the same way, as flat "- " items.
        if (block.textList()) {
            lines << u"- "_s + text;
            continue;
        }
        // The largest size set anywhere in the block decides. Fragments without a point size count
        // for nothing, so a block with none stays at 0 and is plain text.
        double largest = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.hasProperty(QTextFormat::FontPointSize))
                largest = std::max(largest, format.fontPointSize());
        }
        lines << headingLine(largest, text);
    }
    return OfficeOpenXMLMarkdown::collapseBlankLines(lines.join(u'\n'));
}

// Collects fonts, pages and text lines in one pass, then turns each page into Markdown. A parse
// error ends the loop like the end of the data does: the pages read so far are kept, and
// pdfPages() fills the others from Qt Pdf.
QStringList markdownFromPdfXml(const QByteArray &xml)
{
    // Our own program's output: its DOCTYPE names a DTD that is never fetched.
    QXmlStreamReader reader(xml);
    // Kept for the whole document and not cleared at a new page, since later lines may use a font
    // declared earlier.
    QHash<QString, double> fontSizes;
    std::map<int, QList<PdfLine>> pages;
    int page = 0;
    std::optional<PdfLine> line;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto a = reader.attributes();
            if (reader.name() == u"page") {
                page = a.value(u"number"_s).toInt();
                // Creates the entry even if no text follows, so a blank page still has its place.
                pages[page];
            } else if (reader.name() == u"fontspec") {
                fontSizes.insert(a.value(u"id"_s).toString(), a.value(u"size"_s).toDouble());
            } else if (reader.name() == u"text") {
                line = PdfLine{a.value(u"top"_s).toInt(), a.value(u"height"_s).toInt(),
                               fontSizes.value(a.value(u"font"_s).toString()), QString()};
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text inside nested tags such as <b> arrives while the line is still open, so "um
            // <b>dois</b>" is collected as "um dois".
            if (line)
                line->text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (reader.name() == u"text" && line) {
                pages[page].append(*line);
                line.reset();
            }
            break;
        default:
            break;
        }
    }
    QStringList out;
    for (const auto &[number, lines] : pages) {
        // Fills skipped numbers with empty pages so that index and page number stay in step: with
        // pages 1 and 3 only, index 1 is empty and page 3 lands at index 2. A page without a valid
        // number counts as 0 and is left out.
        while (number > out.size() + 1)
            out.append(QString());
        if (number >= 1)
            out.append(pageMarkdown(lines));
    }
    return out;
}

} // namespace orv::DocumentTextExtractor
