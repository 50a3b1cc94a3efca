#include "PreviewDocument.h"

#include "editor/EditorLanguage.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/MarkdownToHTML.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace orv::PreviewDocument {

namespace {

constexpr char16_t kMarkdownNotice[] = u"<p><em>… arquivo truncado para a pré-visualização</em></p>";
constexpr char16_t kCodeNotice[] = u"\n\n… arquivo truncado para a pré-visualização";

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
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
        const int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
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

QString wrap(const QString &body, bool source)
{
    QString out;
    out.reserve(body.size() + 2048);
    out += u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           // Nothing runs and nothing is fetched: styles inline, pictures only as data.
           u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           u"style-src 'unsafe-inline'; img-src data:\">\n<style>\n";
    out += kStyle;
    out += u"</style>\n</head>\n<body>\n";
    if (source)
        out += u"<pre class=\"source\">";
    out += body;
    if (source)
        out += u"</pre>";
    out += u"\n</body>\n</html>";
    return out;
}

QString colouredSource(const QString &text, EditorLanguage language, bool dark)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype at = 0;
    const auto plain = [&](qsizetype end) {
        if (end > at)
            out += text.sliced(at, end - at).toHtmlEscaped();
        at = end;
    };
    if (language != EditorLanguage::plainText) {
        for (const EditorColorSpan &span : EditorSyntaxHighlighter::spans(text, language)) {
            plain(span.start);
            out += u"<span style=\"color:" + EditorSyntaxHighlighter::colorFor(span.role, dark).name() + u"\">";
            plain(span.start + span.length);
            out += u"</span>";
        }
    }
    plain(text.size());
    return out;
}

} // namespace

Text decode(const QByteArray &bytes, bool truncated)
{
    QByteArrayView view(bytes);
    if (truncated)
        view.chop(unfinishedTail(view));
    if (std::optional<QString> text = strictUtf8(view))
        return {std::move(*text), truncated};
    return {QString::fromLatin1(bytes), truncated};
}

std::expected<Text, QString> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    const QByteArray bytes = file.read(kReadLimit);
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return decode(bytes, bytes.size() >= kReadLimit);
}

QString page(const QString &path, const Text &text, bool dark)
{
    const EditorLanguage language = EditorLanguages::from(QFileInfo(path).suffix().toLower());
    if (language == EditorLanguage::markdown) {
        QString body = MarkdownToHTML::convert(text.text);
        if (text.truncated)
            body += kMarkdownNotice;
        return wrap(body, false);
    }
    // Coloured first, then the notice: with the notice counted a text at the limit would
    // pass the colouring's length cap and lose every colour.
    QString body = colouredSource(text.text, language, dark);
    if (text.truncated)
        body += QString::fromUtf16(kCodeNotice).toHtmlEscaped();
    return wrap(body, true);
}

} // namespace orv::PreviewDocument
