/*
 * Checks the Portuguese text block that EditorContextBuilder makes for a prompt from an optional
 * path, an optional buffer, a heading and a byte limit. The tests write real files through the
 * fixture, load them with the factory or open the big engine directly, then compare the whole
 * block or the parts that matter. The last test covers the text given out for sharing, where
 * unsaved edits in a buffer come before the file on disk.
 */
#include "editor/BigFileEngine.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorContextBuilder.h"

#include "EditorTestSupport.h"

using namespace Qt::StringLiterals;

namespace orv::test {

class EditorContext : public EditorFiles {};

namespace {
// The tests keep their own copy of the closing instructions, so a change of wording in the builder
// fails here. %1 takes the file's path, and the leading line feed makes the blank line above the
// heading.
const QString kInstructions =
    u"\n=== INSTRUÇÕES PARA EDIÇÃO ===\n"
    "- Para reescrever o arquivo todo: use a ferramenta `write_file` com path=\"%1\".\n"
    "- Para edição direcionada (find & replace) sem perder o cursor: use a ferramenta `patch_open_editor` com find/replace.\n"
    "- Volume grande: não cole o buffer no JSON; use scratch + read_file max_lines, ou o path deste arquivo.\n"
    "- Para enviar no WhatsApp: use mcpToolCalls whatsapp_*; arquivos grandes serão divididos em chunks automaticamente.\n"
    "- O usuário tem Undo nativo (Ctrl+Z), então edições aplicadas via prompt são reversíveis."_s;
}

TEST_F(EditorContext, BlocksWithoutAFileOrABuffer)
{
    // Without a path the heading X is dropped and one fixed sentence is the whole block.
    EXPECT_EQ(EditorContextBuilder::formatForPrompt(std::nullopt, nullptr, u"X"_s, 10),
              u"[Editor de Texto] Aba editor sem arquivo aberto."_s);
    EXPECT_EQ(EditorContextBuilder::formatForPrompt(u"/a/b.txt"_s, nullptr, u"X"_s, 10),
              u"=== X ===\nArquivo aberto: /a/b.txt\n(buffer ainda não carregado)"_s);
}

TEST_F(EditorContext, ASmallFileGivesItsPropertiesTextAndInstructions)
{
    const QString file = put(u"m.py"_s, "print(1)\n");
    auto buffer = *EditorBufferFactory::makeBuffer(file);
    const QString block = EditorContextBuilder::formatForPrompt(file, buffer.get(), u"EDITOR DE TEXTO ATIVO"_s, 8192);
    // The size text is taken from the buffer, so its format is not pinned here. Two lines are
    // counted because the final line feed opens an empty second one.
    EXPECT_EQ(block, u"=== EDITOR DE TEXTO ATIVO ===\nArquivo aberto: "_s + file
                         + u"\nLinguagem: Python\nEncoding: UTF-8\nLine-ending: LF\nTamanho: "_s
                         + buffer->byteSizeFormatted()
                         + u"\nTotal de linhas: 2\n\n--- CONTEÚDO ---\nprint(1)\n\n"_s + kInstructions.arg(file));
}

TEST_F(EditorContext, TextIsCutOnWholeCharactersAtTheByteLimit)
{
    const QString file = put(u"c.txt"_s, QString(u"éééé"_s).toUtf8()); // 8 bytes
    auto buffer = *EditorBufferFactory::makeBuffer(file);
    auto content = [&](int limit) {
        const QString block = EditorContextBuilder::formatForPrompt(file, buffer.get(), u"L"_s, limit);
        // 17 is the length of the marker with its line feed, so the slice starts at the first
        // character of the text.
        const qsizetype start = block.indexOf(u"--- CONTEÚDO ---\n"_s) + 17;
        return block.mid(start, block.indexOf(u"\n\n=== INSTR"_s) - start);
    };
    EXPECT_EQ(content(8), u"éééé"_s);
    // Each é takes two bytes in UTF-8, so a limit of 7 has room for three (6 bytes) and the fourth
    // is left out whole. The notice gives the limit, not the bytes kept.
    EXPECT_EQ(content(7), u"ééé\n[... preview truncado em 7 bytes; conteúdo completo disponível via read_file ou PLANO WHATSAPP abaixo ...]"_s);
    buffer->replaceRange({0, 0}, u"x"_s, nullptr);
    const QString dirty = EditorContextBuilder::formatForPrompt(file, buffer.get(), u"L"_s, 100);
    EXPECT_TRUE(dirty.contains(u"\nEstado: MODIFICADO (edições não salvas)\n"_s));
}

TEST_F(EditorContext, ABigFileGivesAtMost120LinesAndNeverItsWholeText)
{
    QByteArray fifty, many;
    for (int i = 1; i <= 50; ++i)
        fifty += "l" + QByteArray::number(i) + "\n";
    for (int i = 1; i <= 10000; ++i)
        many += "l" + QByteArray::number(i) + "\n";
    fifty.chop(1); // no final line feed: exactly 50 lines
    for (const auto &[name, bytes, shown] : {std::tuple{u"50.log"_s, fifty, 50}, std::tuple{u"10k.log"_s, many, 120}}) {
        const QString file = put(name, bytes);
        // Opened directly because the factory would choose the small engine for files this short.
        auto engine = *BigFileEngine::open(file, bytes.size());
        engine->waitForIndex();
        const QString block = EditorContextBuilder::formatForPrompt(file, engine.get(), u"L"_s, 8192);
        EXPECT_TRUE(block.contains(u"\n\n--- CONTEÚDO (primeiras %1 linhas) ---\nl1\n"_s.arg(shown))) << qPrintable(name);
        EXPECT_TRUE(block.contains(u"\nl%1\n[... arquivo grande; use read_file em \"%2\" para trechos adicionais ...]\n"_s
                                       .arg(shown)
                                       .arg(file)))
            << qPrintable(name);
        // Lines l1 to l120 take 492 bytes, far below the limit of 8192, so it is the line cap that
        // ends the preview.
        EXPECT_FALSE(block.contains(u"\nl%1\n"_s.arg(shown + 1))) << qPrintable(name);
        EXPECT_TRUE(block.endsWith(kInstructions.arg(file))) << qPrintable(name);
    }
}

TEST_F(EditorContext, SharingReadsTheFileWhenTheBufferGivesNothing)
{
    const QString empty = put(u"e.txt"_s, "");
    auto buffer = *EditorBufferFactory::makeBuffer(empty);
    EXPECT_EQ(EditorContextBuilder::fullTextForShare(empty, buffer.get()), u""_s);
    // A lone 0xE9 is not valid UTF-8, so this passes only if the reader falls back to another
    // encoding.
    const QString latin = put(u"l.txt"_s, "caf\xE9");
    EXPECT_EQ(EditorContextBuilder::fullTextForShare(latin, nullptr), u"café"_s);
    // No path and no buffer gives no value at all, unlike the empty file above, which gives an
    // empty string.
    EXPECT_FALSE(EditorContextBuilder::fullTextForShare(std::nullopt, nullptr));
    buffer->replaceRange({0, 0}, u"unsaved"_s, nullptr);
    EXPECT_EQ(EditorContextBuilder::fullTextForShare(empty, buffer.get()), u"unsaved"_s);
}

} // namespace orv::test
