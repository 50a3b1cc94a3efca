/*
 * Turns an open buffer into two kinds of text: a labelled description with content and editing
 * instructions for a prompt, and the plain whole text for sharing. Both ask the buffer for its
 * full text first and fall back to its numbered lines when it gives none. Only the sharing path
 * goes on to read the file from disk.
 */
#include "editor/EditorContextBuilder.h"

#include "editor/EditorBuffer.h"
#include "editor/EditorFileIO.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The longest beginning of whole characters whose UTF-8 form fits in `maxBytes`.
QString utf8Prefix(const QString &text, qint64 maxBytes)
{
    // Counts UTF-8 bytes while stepping through UTF-16 units, so the cut never lands inside a
    // character. With "aé" and maxBytes 2, the a takes 1 byte, the é would bring the sum to 3, and
    // the result is "a".
    qint64 bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        qsizetype units = 1;
        qint64 size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // A surrogate pair is one character of 4 bytes and must be taken or left whole; a lone
        // surrogate keeps the 3 bytes counted above.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            units = 2;
            size = 4;
        }
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

} // namespace

QString EditorContextBuilder::formatForPrompt(const std::optional<QString> &filePath, const EditorBuffer *buffer,
                                              const QString &label, int maxContentBytes)
{
    if (!filePath)
        return u"[Editor de Texto] Aba editor sem arquivo aberto."_s;
    QStringList lines;
    lines << u"=== "_s + label + u" ==="_s;
    lines << u"Arquivo aberto: "_s + *filePath;
    // A null buffer is allowed here: the path is still named, but nothing after this return may
    // run without a buffer.
    if (!buffer) {
        lines << u"(buffer ainda não carregado)"_s;
        return lines.join(u'\n');
    }
    lines << u"Linguagem: "_s + EditorLanguages::displayName(buffer->inferredLanguage());
    lines << u"Encoding: "_s + TextEncodings::label(buffer->encoding());
    lines << u"Line-ending: "_s + EditorLineEndings::label(buffer->lineEnding());
    lines << u"Tamanho: "_s + buffer->byteSizeFormatted();
    lines << u"Total de linhas: "_s + QString::number(buffer->lineCount());
    if (buffer->isDirty())
        lines << u"Estado: MODIFICADO (edições não salvas)"_s;
    if (buffer->isIndexing())
        lines << u"Estado: indexando linhas em background"_s;
    // Without a full text at most the first 120 lines are shown, and if there are none the content
    // section is left out.
    if (const std::optional<QString> text = buffer->fullText()) {
        QString content = *text;
        // The limit is in UTF-8 bytes, not characters, and covers the content alone; the
        // truncation notice comes on top of it.
        if (text->toUtf8().size() > maxContentBytes) {
            content = utf8Prefix(*text, maxContentBytes) + u"\n[... preview truncado em "_s
                      + QString::number(maxContentBytes)
                      + u" bytes; conteúdo completo disponível via read_file ou PLANO WHATSAPP abaixo ...]"_s;
        }
        lines << u"\n--- CONTEÚDO ---"_s;
        lines << content;
    } else {
        const QStringList first = buffer->lines(1, 120);
        if (!first.isEmpty()) {
            lines << u"\n--- CONTEÚDO (primeiras "_s + QString::number(first.size()) + u" linhas) ---"_s;
            lines << first.join(u'\n');
            lines << u"[... arquivo grande; use read_file em \""_s + *filePath + u"\" para trechos adicionais ...]"_s;
        }
    }
    lines << u"\n=== INSTRUÇÕES PARA EDIÇÃO ==="_s;
    lines << u"- Para reescrever o arquivo todo: use a ferramenta `write_file` com path=\""_s + *filePath + u"\"."_s;
    lines << u"- Para edição direcionada (find & replace) sem perder o cursor: use a ferramenta `patch_open_editor` com find/replace."_s;
    lines << u"- Volume grande: não cole o buffer no JSON; use scratch + read_file max_lines, ou o path deste arquivo."_s;
    lines << u"- Para enviar no WhatsApp: use mcpToolCalls whatsapp_*; arquivos grandes serão divididos em chunks automaticamente."_s;
    lines << u"- O usuário tem Undo nativo (Ctrl+Z), então edições aplicadas via prompt são reversíveis."_s;
    return lines.join(u'\n');
}

std::optional<QString> EditorContextBuilder::fullTextForShare(const std::optional<QString> &filePath,
                                                              const EditorBuffer *buffer)
{
    if (buffer) {
        if (const auto text = buffer->fullText(); text && !text->isEmpty())
            return *text;
        // A big file is put together from its lines only once its index exists; before
        // that nothing is shared rather than reading the whole file into memory.
        if (buffer->isIndexing())
            return std::nullopt;
        if (buffer->lineCount() >= 1) {
            const QString joined = buffer->lines(1, buffer->lineCount()).join(u'\n');
            if (!joined.isEmpty())
                return joined;
        }
    }
    if (!filePath)
        return std::nullopt;
    auto read = EditorFileIO::readRegularFile(*filePath);
    if (!read)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(read->bytes);
    // The decoding runs when its result becomes a QString, so the error flag means something only
    // after that line.
    if (!utf8.hasError())
        return text;
    // Latin-1 maps each byte to one character, so this fallback cannot fail.
    return QString::fromLatin1(read->bytes);
}

} // namespace orv
