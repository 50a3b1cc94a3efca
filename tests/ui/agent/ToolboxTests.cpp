/*
 * Drives the toolbox twice: first its logic alone, then the same logic behind real widgets. The
 * logic tests set public fields such as the input, call one action and read back output, status
 * and error flag, with clipboard, target folder, tab file and clock supplied by the fixture. The
 * panel tests start an application state, build the view from its services and act through clicks
 * and keys, finding widgets by object name or label. Both rely on the result belonging to the
 * current section while the input is carried from one section to the next.
 */
#include "app/AppStateFixture.h"
#include "ui/agent/ToolboxLogic.h"
#include "ui/agent/ToolboxView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace orv::test {
namespace {

// Decodes the literals as UTF-8, which the accented Portuguese messages need to compare equal.
QString toolboxText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Clipboard kept in memory, so the tests neither read nor disturb the desktop's own.
class FakeClipboard final : public ToolboxClipboard {
public:
    // No value means a clipboard without text, which is a different state from an empty string.
    std::optional<QString> content;
    // Counts the writes, because copying the same text again would not show in the content.
    int copies = 0;
    std::optional<QString> text() const override { return content; }
    void copy(const QString &text) override
    {
        content = text;
        ++copies;
    }
};

// The logic is declared last because it keeps a pointer to the clipboard and callbacks that read
// the other members: they are built before it and destroyed after it.
class Toolbox : public ::testing::Test {
protected:
    FakeClipboard clipboard;
    QString destination = toolboxText("/work/projeto");
    std::optional<QString> tabFile;
    int filesChanged = 0;
    // The folder and tab callbacks read the members when called, so a test may still change them
    // after construction. The clock is fixed: 1735689600 is midnight UTC on 1 January 2025, and
    // 7200 seconds more make it 02:00.
    ToolboxLogic logic{ToolboxLogic::Environment{&clipboard, [this] { return destination; }, [this] { return tabFile; },
                                                 [] { return QDateTime::fromSecsSinceEpoch(1735689600 + 7200); },
                                                 [this] { ++filesChanged; }}};
};

TEST_F(Toolbox, JsonSectionValidatesMinifiesAndComparesWithTheClipboard)
{
    // The input is still empty here, and empty text is not valid JSON. Only the start of the
    // message is compared, as the rest is the parser's detail.
    logic.formatJSON();
    EXPECT_TRUE(logic.status->startsWith(toolboxText("JSON inválido: ")));
    EXPECT_TRUE(logic.isError);
    EXPECT_FALSE(logic.canCopyResult());

    // The keys go in as b, a and come out as a, b: the minified form is sorted as well as stripped
    // of spaces.
    logic.input = toolboxText(R"({"b": 1, "a": [true]})");
    logic.minifyJSON();
    EXPECT_EQ(logic.output, toolboxText(R"({"a":[true],"b":1})"));
    EXPECT_EQ(logic.status, toolboxText("JSON válido"));

    // Differs from the input in key order and white space only, neither of which may count.
    clipboard.content = toolboxText("{ \"a\":[ true ],\n \"b\":1 }");
    logic.compareWithClipboard();
    EXPECT_EQ(logic.status, toolboxText("Equivalentes (mesma estrutura, ordem e espaço não contam)"));
    EXPECT_FALSE(logic.isError);
    EXPECT_EQ(logic.output, toolboxText(R"({"a":[true],"b":1})")); // the result stays
    // A clipboard without text is reported as different and flagged as an error.
    clipboard.content.reset();
    logic.compareWithClipboard();
    EXPECT_EQ(logic.status, toolboxText("Diferentes"));
    EXPECT_TRUE(logic.isError);

    // What is copied is the minified output, not the input as typed.
    logic.copyResult();
    EXPECT_EQ(clipboard.content, toolboxText(R"({"a":[true],"b":1})"));
    EXPECT_EQ(logic.status, toolboxText("Diferentes")); // a copy leaves the status alone
}

TEST_F(Toolbox, ChangingSectionKeepsTheInputAndClearsTheRest)
{
    logic.input = toolboxText("[1]");
    logic.formatJSON();
    // Set by hand, because the JSON action above fills in output and status but plans no paths;
    // the switch has to clear this too.
    logic.plannedPaths = {toolboxText("x")};
    logic.setTool(ToolboxLogic::Tool::timestamp);
    EXPECT_EQ(logic.input, toolboxText("[1]"));
    EXPECT_TRUE(logic.output.isEmpty());
    EXPECT_FALSE(logic.status);
    EXPECT_FALSE(logic.isError);
    EXPECT_TRUE(logic.plannedPaths.isEmpty());
}

TEST_F(Toolbox, TimestampSectionReadsNowAsSeconds)
{
    // Writes the fixture's clock as plain seconds: 1735689600 + 7200 = 1735696800.
    logic.fillNow();
    EXPECT_EQ(logic.input, toolboxText("1735696800"));
    logic.convertTimestamp();
    EXPECT_EQ(logic.status, toolboxText("Interpretado em segundos"));
    const QStringList lines = logic.output.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    // The local time depends on the time zone of the machine, so only its label can be checked.
    EXPECT_TRUE(lines[0].startsWith(toolboxText("Local: ")));
    EXPECT_EQ(lines[1], toolboxText("UTC:   2025-01-01T02:00:00Z"));
    // The timestamp equals the fixture's present moment, so the distance is zero.
    EXPECT_EQ(lines[2], toolboxText("Quando: em 0 segundos"));
    // A failed conversion must also remove the three lines left by the one before it.
    logic.input = toolboxText("ontem");
    logic.convertTimestamp();
    EXPECT_EQ(logic.status, toolboxText("Não parece um timestamp"));
    EXPECT_TRUE(logic.output.isEmpty());
}

TEST_F(Toolbox, UrlSectionMarksTrackingAndCopiesTheCleanAddress)
{
    // The mixed-case key checks that tracking names are matched without regard to case. The
    // fragment appears neither in the listing nor in the clean address.
    logic.input = toolboxText("https://ex.com/p?UTM_Source=news&id=42#frag");
    logic.inspectURL();
    EXPECT_EQ(logic.status, toolboxText("2 parâmetro(s)"));
    EXPECT_EQ(logic.output, toolboxText("Esquema: https\nHost:    ex.com\nCaminho: /p\n\nParâmetros:\n"
                              "  UTM_Source = news   ← rastreamento\n  id = 42\n\nLimpa: https://ex.com/p?id=42"));
    // Unlike copying a result, this replaces the status with a confirmation.
    logic.copyCleanURL();
    EXPECT_EQ(clipboard.content, toolboxText("https://ex.com/p?id=42"));
    EXPECT_EQ(logic.status, toolboxText("URL limpa copiada"));

    logic.input = toolboxText("https://ex.com");
    logic.inspectURL();
    EXPECT_TRUE(logic.output.contains(toolboxText("Parâmetros:\n  (nenhum)")));

    logic.input = toolboxText("not an address");
    // The count is compared rather than the content, which would look the same if the old address
    // were copied again.
    const int before = clipboard.copies;
    logic.copyCleanURL();
    EXPECT_EQ(clipboard.copies, before);
    // The zero comes from inspecting the address without a query above; a copy that does nothing
    // leaves that status standing.
    EXPECT_EQ(logic.status, toolboxText("0 parâmetro(s)")); // unchanged
    logic.inspectURL();
    EXPECT_EQ(logic.status, toolboxText("URL inválida"));
}

TEST_F(Toolbox, FolderSectionPreviewsAndCreatesInTheActiveFolder)
{
    QTemporaryDir tmp;
    // Creating a template writes real folders, so the destination is a temporary one that is
    // removed with this object.
    destination = tmp.path();
    EXPECT_FALSE(logic.canCreateTemplate());
    // White space alone is no name: creation stays disabled, yet the preview below still works and
    // falls back to a default folder name.
    logic.folderName = toolboxText(" \t ");
    EXPECT_FALSE(logic.canCreateTemplate());
    logic.previewTemplate();
    EXPECT_EQ(logic.plannedPaths.first(), tmp.path() + toolboxText("/Nova pasta"));
    EXPECT_EQ(logic.status, toolboxText("Nada foi criado ainda — isto é o que será criado."));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + toolboxText("/Nova pasta")));

    logic.selectedTemplate = toolboxText("projeto");
    // The colon is replaced by an underscore while the space stays, which gives "App_ v2" on disk.
    logic.folderName = toolboxText("App: v2");
    logic.createTemplate();
    EXPECT_EQ(logic.status, toolboxText("Criado em ") + tmp.path() + toolboxText("/App_ v2"));
    EXPECT_EQ(logic.plannedPaths.size(), 5);
    EXPECT_TRUE(QFileInfo(tmp.path() + toolboxText("/App_ v2/scripts")).isDir());
    // One notice for the whole tree, although five paths were planned.
    EXPECT_EQ(filesChanged, 1);

    // A file that cannot be read must not leave the earlier success looking copyable.
    logic.fingerprint(tmp.path() + toolboxText("/missing"));
    EXPECT_TRUE(logic.isError);
    EXPECT_FALSE(logic.canCopyResult());
}

class ToolboxPanel : public AppStateTest {
public:
    void TearDown() override
    {
        // The view works with services taken from the state, so it goes first, then the state, and
        // the base fixture last.
        view.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    std::unique_ptr<AppState> state;
    std::unique_ptr<ToolboxView> view;
};

TEST_F(ToolboxPanel, ShowsTheSectionsAndClosesOnEscape)
{
    state = start();
    int closed = 0;
    // The callback only counts the request to close; the view stays alive until the teardown.
    view = std::make_unique<ToolboxView>(ToolboxView::Services{state->tabList(), state->configStore(), state->contents(), state->filePicker()}, [&] { ++closed; });
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto *copy = view->findChild<QPushButton *>(toolboxText("toolbox.copy.JSON"));
    ASSERT_TRUE(copy);
    // There is no result yet, so there is nothing to copy.
    EXPECT_FALSE(copy->isEnabled());

    auto *editor = view->findChild<QPlainTextEdit *>(toolboxText("toolbox.jsonEditor"));
    // Typed as key events, so the text reaches the logic by the way a user's typing does.
    QTest::keyClicks(editor, toolboxText("[1, 2]"));
    for (auto *b : view->findChildren<QPushButton *>())
        if (b->text() == toolboxText("Validar e formatar"))
            b->click();
    auto *result = view->findChild<QPlainTextEdit *>(toolboxText("toolbox.result.JSON"));
    EXPECT_TRUE(result->isVisible());
    // Formatting puts one element on a line, indented by four spaces.
    EXPECT_EQ(result->toPlainText(), toolboxText("[\n    1,\n    2\n]"));
    EXPECT_TRUE(copy->isEnabled());

    // The same input waits in the timestamp field, the result does not.
    view->findChild<QPushButton *>(toolboxText("toolbox.section.Timestamp"))->click();
    EXPECT_EQ(view->findChild<QLineEdit *>(toolboxText("toolbox.timestampField"))->text(), toolboxText("[1, 2]"));
    EXPECT_EQ(view->logic().tool(), ToolboxLogic::Tool::timestamp);
    EXPECT_TRUE(view->logic().output.isEmpty());

    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

// The fingerprint came as raw Markdown ("**abc.txt**", backticks) in a plain box.
TEST_F(ToolboxPanel, TheFingerprintReadsAsFormattedTextThatStaysSelectable)
{
    state = start();
    view = std::make_unique<ToolboxView>(ToolboxView::Services{state->tabList(), state->configStore(), state->contents(), state->filePicker()}, [] {});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(toolboxText("abc.txt"));
    {
        // The inner block closes the file, which puts the buffered bytes on disk before they are
        // hashed.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("abc");
    }
    // The section is opened before the fingerprint is taken, since changing section clears the
    // output.
    view->findChild<QPushButton *>(toolboxText("toolbox.section.Hash"))->click();
    view->logic().fingerprint(file);
    // The logic was called directly, not through a control of the view, so the view has to be told
    // to show the new result.
    view->refresh();

    auto *result = view->findChild<QWidget *>(toolboxText("toolbox.result.Hash"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isVisible());
    // The SHA-256 digest of the three bytes "abc" written above.
    const QString sha = toolboxText("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QStringList seen;
    bool shaSelectable = false;
    for (QLabel *label : result->findChildren<QLabel *>()) {
        QTextDocument shown;
        // A label's text may be HTML. Passing it through a document yields the words a reader
        // sees, so tags cannot hide or split what is searched for.
        shown.setHtml(label->text());
        seen << shown.toPlainText();
        // Only the label that holds the digest decides; the flag starts false, so a missing digest
        // fails as well.
        if (shown.toPlainText().contains(sha))
            shaSelectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    }
    const QString text = seen.join(u'\n');
    EXPECT_TRUE(text.contains(toolboxText("abc.txt"))) << text.toStdString();
    EXPECT_TRUE(text.contains(sha)) << text.toStdString();
    EXPECT_FALSE(text.contains(toolboxText("**")) || text.contains(u'`')) << text.toStdString();
    EXPECT_TRUE(shaSelectable);
    EXPECT_TRUE(view->findChild<QPushButton *>(toolboxText("toolbox.copy.Hash"))->isEnabled());
}

} // namespace
} // namespace orv::test
