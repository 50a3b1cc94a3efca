/*
 * Reads the start of a file as text and turns that text into one self-contained HTML page. read()
 * loads at most kReadLimit bytes and passes them to decode(), which tries strict UTF-8 before
 * Latin-1. page() then chooses by the file's suffix: Markdown is converted to HTML, anything else
 * is escaped and coloured inside a single pre element. The truncated flag travels with the text
 * from read() to page(), where it adds a closing notice.
 */
#include "PreviewDocument.h"

#include "editor/EditorLanguage.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/MarkdownToHTML.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <vector>

namespace orv::PreviewDocument {

namespace {

// Appended as markup, while kCodeNotice goes through appendEscaped and relies on the pre element
// to keep its line breaks.
constexpr char16_t kMarkdownNotice[] = u"<p><em>… arquivo truncado para a pré-visualização</em></p>";
constexpr char16_t kCodeNotice[] = u"\n\n… arquivo truncado para a pré-visualização";

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // Stateless makes an unfinished sequence at the end an error instead of something held for a
    // next call, so decode() has to trim a cut tail first.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// How many bytes at the end start a UTF-8 sequence that the cut left unfinished.
qsizetype unfinishedTail(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = uchar(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        // With the three bytes E2 82 AC cut after 82, back 1 is a continuation byte and back 2
        // finds the lead E2: length 3 is above 2, so 2 bytes are dropped. A complete character
        // gives 0.
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    // Three continuation bytes in a row may end a complete four-byte character, so nothing is cut.
    return 0;
}

constexpr char16_t kStyle[] = uR"(:root { color-scheme: light dark; }
body { font-family: system-ui, "Cantarell", "Noto Sans", sans-serif; line-height: 1.6; margin: 24px 28px; }
h1, h2, h3, h4 { line-height: 1.25; margin-top: 1.4em; }
h1 { font-size: 1.7em; }
h2 { font-size: 1.4em; }
h3 { font-size: 1.15em; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.9em; background: color-mix(in srgb, currentColor 10%, transparent); padding: 0.15em 0.35em; border-radius: 4px; }
pre { background: color-mix(in srgb, currentColor 8%, transparent); padding: 12px 14px; border-radius: 8px; overflow-x: auto; }
pre code { background: none; padding: 0; }
blockquote { margin: 1em 0; padding-left: 14px; border-left: 3px solid color-mix(in srgb, currentColor 25%, transparent); opacity: 0.85; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid color-mix(in srgb, currentColor 20%, transparent); padding: 6px 10px; text-align: left; }
img { max-width: 100%; }
hr { border: none; border-top: 1px solid color-mix(in srgb, currentColor 20%, transparent); }
pre.source { background: none; margin: 0; padding: 12px; font: 12px ui-monospace, "DejaVu Sans Mono", monospace; white-space: pre-wrap; }
)";

// closePage must get the same `source` value, or the pre element is left unbalanced.
void openPage(QString &out, bool source)
{
    out += u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           // Nothing runs and nothing is fetched: styles inline, pictures only as data.
           u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           u"style-src 'unsafe-inline'; img-src data:\">\n<style>\n";
    out += kStyle;
    out += u"</style>\n</head>\n<body>\n";
    if (source)
        out += u"<pre class=\"source\">";
}

void closePage(QString &out, bool source)
{
    if (source)
        out += u"</pre>";
    out += u"\n</body>\n</html>";
}

constexpr qsizetype kPageFrame = 2048; // the head, style sheet and closing tags

// What QString::toHtmlEscaped() gives, appended in runs instead of a string per piece.
void appendEscaped(QString &out, QStringView text)
{
    // Start of the text not yet written. For "a<b" the loop writes "a" and the entity at index 1
    // and sets this to 2; the "b" follows after the loop.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        switch (text[i].unicode()) {
        case u'<': entity = QLatin1StringView("&lt;"); break;
        case u'>': entity = QLatin1StringView("&gt;"); break;
        case u'&': entity = QLatin1StringView("&amp;"); break;
        case u'"': entity = QLatin1StringView("&quot;"); break;
        default: continue;
        }
        out += text.sliced(run, i - run);
        out += entity;
        run = i + 1;
    }
    out += text.sliced(run);
}

// The source, escaped, each coloured span in its own element; the page is written
// straight into `out`, sized once, since a 2 MiB source gives some 200,000 spans.
void appendColouredSource(QString &out, const QString &text, EditorLanguage language, bool dark)
{
    std::vector<EditorColorSpan> spans;
    // Plain text leaves the spans empty, so the last append writes the whole source.
    if (language != EditorLanguage::plainText)
        spans = EditorSyntaxHighlighter::spans(text, language);
    // Built once and indexed by role below, so the size must cover every role a span can have.
    std::array<QString, 6> opening;
    for (std::size_t role = 0; role < opening.size(); ++role) {
        opening[role] = u"<span style=\"color:" +
                        EditorSyntaxHighlighter::colorFor(EditorColorRole(role), dark).name() + u"\">";
    }
    const QLatin1StringView closing("</span>");
    // The opening tag with a #rrggbb colour takes 28 characters and the closing one 7, hence 36 a
    // span; the extra eighth leaves room for entities.
    out.reserve(out.size() + text.size() + text.size() / 8 + qsizetype(spans.size()) * 36 + kPageFrame);
    const QStringView all(text);
    qsizetype at = 0;
    // Spans must come in ascending order without overlap, or the length of the gap before one
    // would be negative. A span at 4 of length 3 writes 0 to 3 plain, 4 to 6 coloured, and moves
    // `at` to 7.
    for (const EditorColorSpan &span : spans) {
        appendEscaped(out, all.sliced(at, span.start - at));
        out += opening[std::size_t(span.role)];
        appendEscaped(out, all.sliced(span.start, span.length));
        out += closing;
        at = span.start + span.length;
    }
    appendEscaped(out, all.sliced(at));
}

} // namespace

Text decode(const QByteArray &bytes, bool truncated)
{
    QByteArrayView view(bytes);
    if (truncated)
        view.chop(unfinishedTail(view));
    if (std::optional<QString> text = strictUtf8(view))
        return {std::move(*text), truncated};
    // Uses all the bytes, not the trimmed view: in Latin-1 every byte is a character, so this
    // cannot fail.
    return {QString::fromLatin1(bytes), truncated};
}

std::expected<Text, QString> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    const QByteArray bytes = file.read(kReadLimit);
    // A failed read can also return an empty array, so only the error state tells it from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    // Filling the limit counts as truncated, so a file of exactly 2097152 bytes does too.
    return decode(bytes, bytes.size() >= kReadLimit);
}

QString page(const QString &path, const Text &text, bool dark)
{
    // Lower-cased so that "README.MD" and "readme.md" get the same language.
    const EditorLanguage language = EditorLanguages::from(QFileInfo(path).suffix().toLower());
    QString out;
    if (language == EditorLanguage::markdown) {
        const QString body = MarkdownToHTML::convert(text.text);
        out.reserve(body.size() + kPageFrame);
        openPage(out, false);
        out += body;
        if (text.truncated)
            out += kMarkdownNotice;
        closePage(out, false);
        return out;
    }
    openPage(out, true);
    // Coloured first, then the notice: with the notice counted a text at the limit would
    // pass the colouring's length cap and lose every colour.
    appendColouredSource(out, text.text, language, dark);
    if (text.truncated)
        appendEscaped(out, kCodeNotice);
    closePage(out, true);
    return out;
}

} // namespace orv::PreviewDocument
