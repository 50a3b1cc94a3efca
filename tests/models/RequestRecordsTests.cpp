#include "models/AgentInput.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "models/FileAttachment.h"
#include "models/FileAttachmentExtractor.h"
#include "models/PriorRequest.h"
#include "platform/SystemFacts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

StepResult step(const QString &command, const QString &out, const QString &err, int exitCode)
{
    StepResult r;
    r.command = command;
    r.output.stdoutText = out;
    r.output.stderrText = err;
    r.output.exitCode = exitCode;
    return r;
}

// Most inputs here are longer than what is kept: explanation 700 to 600, summary 2100 to 2000,
// steps 15 to 12. The title and the 3000-character message go in long and must come out whole.
TEST(ConversationTurn, KeepsTheBeginningOfARunWithinItsLimits)
{
    QList<StepResult> results;
    // One step goes over two limits at once: the command is cut from 300 to 280 and stdout from
    // 5000 to 4000. Its exit code 2 has to survive the cutting.
    results.append(step(QString(300, u'c'), QString(5000, u'o'), {}, 2));
    // Fourteen more steps make fifteen, and each stderr is 100 characters over its limit of 1200.
    for (int i = 1; i < 15; ++i)
        results.append(step(QStringLiteral("echo %1").arg(i), QStringLiteral("%1").arg(i), QString(1300, u'e'), 0));
    AgentPlan plan;
    plan.title = QStringLiteral("Título inteiro que não é cortado");
    plan.explanation = QString(700, u'x');

    const ConversationTurn turn = ConversationTurn::make(QString(3000, u'm'), &plan, results, QString(2100, u's'), true,
                                                         std::nullopt, LeveledVerdict::Outcome::met);
    ASSERT_EQ(turn.stepBriefs.size(), 12);
    EXPECT_EQ(turn.stepBriefs[0], (ConversationTurn::StepBrief{QString(280, u'c'), 2, QString(4000, u'o'), QString()}));
    // The long step holds index 0, so "echo i" sits at index i. Finding "echo 11" last shows that
    // steps 12 to 14 were dropped from the end, not the first ones from the front.
    EXPECT_EQ(turn.stepBriefs[11].command, QStringLiteral("echo 11"));
    EXPECT_EQ(turn.stepBriefs[11].stderrHead.size(), 1200);
    EXPECT_EQ(turn.planTitle, plan.title);
    EXPECT_EQ(turn.planExplanation.size(), 600);
    EXPECT_EQ(turn.summary.size(), 2000);
    EXPECT_EQ(turn.userMessage.size(), 3000);
    EXPECT_EQ(turn.objectiveOutcome, LeveledVerdict::Outcome::met);
    EXPECT_TRUE(turn.richOutputDigest.isEmpty());
    EXPECT_FALSE(turn.id.isNull());

    // A null plan is allowed and leaves both plan fields empty. An outcome that was not given
    // stays unset instead of turning into a failure.
    const ConversationTurn browser =
        ConversationTurn::make(QStringLiteral("abra o site"), nullptr, {}, QStringLiteral("ok"), true, std::nullopt, std::nullopt);
    EXPECT_TRUE(browser.planTitle.isEmpty());
    EXPECT_TRUE(browser.planExplanation.isEmpty());
    EXPECT_FALSE(browser.objectiveOutcome);
    EXPECT_NE(browser.id, turn.id);

    // Cuts count characters as a person sees them: an emoji is one.
    ConversationTurn emoji = turn;
    // The emoji is character 1500 but takes two UTF-16 units, so the kept text has a QString size
    // of 1501. A cut at 1500 units would split the surrogate pair and leave half a character.
    emoji.userMessage = QString(1499, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    const PriorRequest prior = PriorRequest::of(emoji);
    EXPECT_EQ(prior.message, QString(1499, u'a') + QStringLiteral("\U0001F600"));
    // The prior request keeps the turn's own id and timestamp, so the two can still be matched.
    // Copying the turn into emoji kept them as well.
    EXPECT_EQ(prior.id, turn.id);
    EXPECT_EQ(prior.timestamp, turn.timestamp);
}

// Rows run from r1 to the given number, each with a second cell "v", so a digest line shows which
// row it came from. With 0 rows the table has a title and headers but no data.
RichTable tableOf(std::optional<QString> title, QStringList headers, int rows)
{
    RichTable t{std::move(title), std::move(headers), {}};
    for (int i = 1; i <= rows; ++i)
        t.rows.append({QStringLiteral("r%1").arg(i), QStringLiteral("v")});
    return t;
}

TEST(ConversationTurn, DigestOfRichOutputIsAFewPlainLines)
{
    RichOutput onlyUrl;
    onlyUrl.openUrl = QStringLiteral("https://example.org");
    // Every part is present here but holds nothing: no metrics, no rows, no points, empty strings.
    // The title and header alone must not produce a line, so the digest is empty.
    RichOutput allEmpty{QList<RichMetric>{}, tableOf(QStringLiteral("t"), {QStringLiteral("h")}, 0),
                        RichChart{QStringLiteral("c"), QStringLiteral("bar"), {}}, QString(), QString()};
    RichOutput longTable;
    // 45 rows go over the 40 that are listed, so the last line must count 45 - 40 = 5 left out.
    // Without headers there is no "Colunas" line.
    longTable.table = tableOf(QStringLiteral("Processos"), {}, 45);
    RichOutput html;
    html.html = QStringLiteral("<p>Olá</p>\n<b>mundo</b>");
    RichOutput metrics;
    // The list is optional, so it has to be set to an empty one before the loop can append through
    // the arrow.
    metrics.metrics = QList<RichMetric>{};
    for (int i = 1; i <= 12; ++i)
        metrics.metrics->append(
            {QStringLiteral("m%1").arg(i), QStringLiteral("%1").arg(i), std::nullopt, std::nullopt, std::nullopt});
    RichOutput chart;
    // The chart is set before the table, yet the digest prints the table first: the order belongs
    // to the digest, not to the assignments. The whole value 3.0 keeps its decimal.
    chart.chart = RichChart{QStringLiteral("Disco"), QStringLiteral("bar"),
                            {{QStringLiteral("a"), 3.0, std::nullopt}, {QStringLiteral("b"), 2.5, std::nullopt}}};
    chart.table = tableOf(std::nullopt, {QStringLiteral("n"), QStringLiteral("v")}, 1);

    QString expectedTable = QStringLiteral("Tabela: Processos\n");
    for (int i = 1; i <= 40; ++i)
        expectedTable += QStringLiteral("%1. r%1 | v\n").arg(i);
    expectedTable += QStringLiteral("(+ 5 linha(s) omitida(s))\n");

    const std::tuple<const char *, std::optional<RichOutput>, QString> cases[] = {
        {"no_rich_output", std::nullopt, QString()},
        {"only_an_address", onlyUrl, QStringLiteral("URL aberta: https://example.org\n")},
        {"every_part_empty", allEmpty, QString()},
        {"long_table_without_headers", longTable, expectedTable},
        {"html_tags_and_blanks_collapse", html, QStringLiteral("Conteúdo: Olá mundo\n")},
        {"twelve_metrics_show_ten", metrics,
         QStringLiteral("Métricas: m1=1, m2=2, m3=3, m4=4, m5=5, m6=6, m7=7, m8=8, m9=9, m10=10\n")},
        {"table_then_chart_with_decimal_values", chart,
         QStringLiteral("Colunas: n | v\n1. r1 | v\nGráfico (bar): Disco\n1. a=3.0\n2. b=2.5\n")},
    };
    for (const auto &[name, rich, expected] : cases)
        EXPECT_EQ(ConversationTurn::digest(rich), expected) << name;

    // Forty rows stay within the row limit, so only the total length can cut here. The cells alone
    // come to 40 x 100 = 4000 characters, and the digest stops at exactly 2500.
    RichOutput huge;
    huge.table = RichTable{std::nullopt, {}, QList<QStringList>(40, {QString(100, u'v')})};
    EXPECT_EQ(ConversationTurn::digest(huge).size(), 2500);
}

TEST(AgentInput, ACorrectiveMessageKeepsTheContext)
{
    AgentInput input;
    input.userMessage = QStringLiteral("antes");
    // "outro" is no real system name, so a plain copy of the old input would fail below. The
    // system name and the shell are read afresh, while the other fields checked are carried over.
    input.operatingSystem = QStringLiteral("outro");
    input.shell = QStringLiteral("/bin/fish");
    input.currentDirectory = QStringLiteral("/home/u");
    input.provider = ProviderType::gemini;
    input.model = QStringLiteral("m");
    input.terminalContext = QStringLiteral("$ ls");
    input.isBrowserMode = true;
    input.browserPageInfo = QStringLiteral("page");
    input.mcpToolsContext = QStringLiteral("tools");
    input.fileAttachments = {FileAttachment{QStringLiteral("a.txt"), FileAttachment::AttachmentType::text,
                                            QStringLiteral("t"), QStringLiteral("/a.txt"), 1}};
    input.tabMode = TabMode::git;
    input.contextExtra = QStringLiteral("extra");
    input.conversationTurns = {ConversationTurn::make(QStringLiteral("q"), nullptr, {}, {}, true, std::nullopt, std::nullopt)};
    input.priorRequests = {PriorRequest::of(input.conversationTurns[0])};

    const AgentInput corrected = input.replacingUserMessage(QStringLiteral("depois"));
    AgentInput expected = input;
    expected.userMessage = QStringLiteral("depois");
    expected.operatingSystem = SystemFacts::operatingSystemName();
    expected.shell = SystemFacts::userShell();
    EXPECT_EQ(corrected.userMessage, expected.userMessage);
    EXPECT_EQ(corrected.operatingSystem, expected.operatingSystem);
    EXPECT_EQ(corrected.shell, expected.shell);
    EXPECT_EQ(corrected.fileAttachments, input.fileAttachments);
    EXPECT_EQ(corrected.conversationTurns[0].id, input.conversationTurns[0].id);
    EXPECT_EQ(corrected.priorRequests[0].id, input.priorRequests[0].id);
    EXPECT_EQ(corrected.tabMode, TabMode::git);
    EXPECT_EQ(corrected.provider, ProviderType::gemini);
    EXPECT_TRUE(corrected.isBrowserMode);
    // The six plain strings are compared as one list, so a failure shows them side by side and a
    // swapped pair is caught too.
    EXPECT_EQ((QStringList{corrected.currentDirectory, corrected.model, corrected.terminalContext,
                           corrected.browserPageInfo, corrected.mcpToolsContext, corrected.contextExtra}),
              (QStringList{QStringLiteral("/home/u"), QStringLiteral("m"), QStringLiteral("$ ls"), QStringLiteral("page"),
                           QStringLiteral("tools"), QStringLiteral("extra")}));
}

TEST(FileAttachment, PromptTextIsCutAt15000Characters)
{
    FileAttachment a{QStringLiteral("a.txt"), FileAttachment::AttachmentType::text, QString(15000, u'x'), {}, 0};
    EXPECT_EQ(a.truncatedContent(), a.textContent);
    // One character over the limit turns the cut on: the first 15000 stay, and the note gives the
    // full length, 15001, not the number removed.
    a.textContent += u'y';
    EXPECT_EQ(a.truncatedContent(),
              QString(15000, u'x') + QStringLiteral("\n\n[... conteúdo truncado — 15001 caracteres total ...]"));
    // The text is still 15001 characters long, but for an image it is ignored and a note naming
    // the file takes its place.
    a.fileType = FileAttachment::AttachmentType::image;
    a.fileName = QStringLiteral("foto.png");
    EXPECT_TRUE(a.truncatedContent().startsWith(QStringLiteral("[Anexo de imagem: foto.png. Sem texto extraído")));
}

class AttachmentFiles : public ::testing::Test {
protected:
    // Returns the full path of the new file. The QFile closes as the function ends, so the bytes
    // are on disk before a caller hands the path to the extractor. The open is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Sparse files: the size attribute is what the limits compare.
    QString sized(const QString &name, qint64 size)
    {
        const QString path = write(name, {});
        EXPECT_TRUE(QFile::resize(path, size));
        return path;
    }

    QTemporaryDir m_dir;
    QStringList m_documentsRead;
    // The path is recorded before the failure is chosen, so failed reads count as well. The answer
    // depends on the name alone and never on the file's contents.
    FileAttachmentExtractor m_extractor{[this](const QString &path) -> std::expected<QString, QString> {
        m_documentsRead.append(path);
        if (path.endsWith(QLatin1String("broken.docx")) || path.endsWith(QLatin1String("broken.pdf")))
            return std::unexpected(QStringLiteral("arquivo corrompido"));
        return QStringLiteral("# Documento");
    }};
};

// Gives the text's UTF-16 units as raw bytes, two for each, with no byte order mark. The bytes
// come in the machine's own order, so the name holds on little-endian hosts.
QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

TEST_F(AttachmentFiles, SizeLimitsDependOnTheKindOfFile)
{
    test::LogCapture log;
    // Images and text stop at 10,000,000 bytes and documents at 80,000,000. A size equal to the
    // limit passes, one byte more is refused.
    const std::tuple<const char *, qint64, bool> cases[] = {
        {"photo.png", 10'000'000, true},  {"photo2.JPG", 10'000'001, false}, {"big.docx", 80'000'000, true},
        {"bigger.pdf", 80'000'001, false}, {"notes.txt", 10'000'001, false},
    };
    for (const auto &[name, size, attached] : cases)
        EXPECT_EQ(m_extractor.extract(sized(QString::fromLatin1(name), size)).has_value(), attached) << name;

    const auto image = m_extractor.extract(m_dir.filePath(QStringLiteral("photo.png")));
    EXPECT_EQ(*image, (FileAttachment{QStringLiteral("photo.png"), FileAttachment::AttachmentType::image, {},
                                      m_dir.filePath(QStringLiteral("photo.png")), 10'000'000}));
    EXPECT_TRUE(log.contains(QStringLiteral("ai"), QStringLiteral("File too large to attach: notes.txt (10000001 bytes)")));
    EXPECT_FALSE(m_extractor.extract(m_dir.filePath(QStringLiteral("missing.txt"))));
    // A folder gives no attachment, just like a path that does not exist.
    EXPECT_FALSE(m_extractor.extract(m_dir.path()));
}

TEST_F(AttachmentFiles, TextIsDecodedAndBinaryIsRefused)
{
    test::LogCapture log;
    using T = FileAttachment::AttachmentType;
    const QString ascii = QStringLiteral("hello world, plain ascii text here");
    // Also serves as a marker: a row expecting this text is checked against the whole refusal
    // message, built around its file name.
    const QString binaryNote = QStringLiteral("como texto — o arquivo parece ser binário");
    // Rows with zero bytes pass their length, since a plain literal would end at the first zero.
    // In bom_le.csv the literal is split because "a" would otherwise be read as part of the \xFE
    // escape. The bytes \xE1 and \xE9 in latin1.txt are not valid UTF-8 there, so the text is read
    // as Latin-1.
    const std::tuple<const char *, QByteArray, T, QString> cases[] = {
        {"Makefile", "all:\n\tcc main.c\n", T::code, QStringLiteral("all:\n\tcc main.c\n")},
        {"notes.TXT", "notas", T::text, QStringLiteral("notas")},
        {"data.yml", "a: 1", T::yaml, QStringLiteral("a: 1")},
        {"le.md", utf16le(ascii), T::markdown, ascii},
        {"le_odd.log", utf16le(ascii).chopped(1), T::unknown, binaryNote},
        {"bom_be.json", QByteArray("\xFE\xFF\x00{\x00}", 6), T::json, QStringLiteral("{}")},
        {"bom_le.csv", QByteArray("\xFF\xFE" "a\x00;\x00", 6), T::text, QStringLiteral("a;")},
        {"short.bin", QByteArray("ab\0cd\0efgh", 10), T::unknown, binaryNote},
        {"image.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), T::unknown, binaryNote},
        {"latin1.txt", QByteArray("ol\xE1 caf\xE9"), T::text, QStringLiteral("olá café")},
    };
    for (const auto &[name, bytes, type, text] : cases) {
        SCOPED_TRACE(name);
        const auto a = m_extractor.extract(write(QString::fromLatin1(name), bytes));
        // A refused binary still gives an attachment, whose text explains the refusal. Only size
        // and path problems give none.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->fileType, type);
        // This is the size in bytes, not characters: le.md has 34 characters in 68 bytes.
        EXPECT_EQ(a->fileSize, bytes.size());
        if (text == binaryNote)
            EXPECT_EQ(a->textContent, QStringLiteral("[Não foi possível anexar \"") + QString::fromLatin1(name) +
                                          QStringLiteral("\" ") + binaryNote +
                                          QStringLiteral(" (ex: .zip, executável). Anexos binários não são "
                                                         "suportados; apenas texto, PDF e imagens.]"));
        else
            EXPECT_EQ(a->textContent, text);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("ai"), QStringLiteral("Refusing to attach binary file as text: short.bin")));
    EXPECT_TRUE(m_documentsRead.isEmpty());
}

TEST_F(AttachmentFiles, DocumentsGoThroughTheDocumentReader)
{
    test::LogCapture log;
    using T = FileAttachment::AttachmentType;
    // A PDF keeps its type when reading fails, whereas the failed docx is reported as unknown. The
    // reader's error text ends up inside the attachment's text.
    const std::tuple<const char *, T, QString> cases[] = {
        {"page.html", T::markdown, QStringLiteral("# Documento")},
        {"report.pdf", T::pdf, QStringLiteral("# Documento")},
        {"broken.pdf", T::pdf, QStringLiteral("[Não foi possível extrair texto de \"broken.pdf\": arquivo corrompido]")},
        {"broken.docx", T::unknown,
         QStringLiteral("[Não foi possível extrair texto de \"broken.docx\": arquivo corrompido]")},
    };
    for (const auto &[name, type, text] : cases) {
        SCOPED_TRACE(name);
        const auto a = m_extractor.extract(write(QString::fromLatin1(name), "<p>x</p>"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->fileType, type);
        EXPECT_EQ(a->textContent, text);
    }
    // One read for each of the four cases, so a failure is not tried again.
    EXPECT_EQ(m_documentsRead.size(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("ai"), QStringLiteral("Document extract failed: broken.docx — arquivo corrompido")));
}

} // namespace
