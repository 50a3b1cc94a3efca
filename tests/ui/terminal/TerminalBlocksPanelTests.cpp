/*
 * Checks the block list of a terminal tab at four levels, from pure text rules up to a live bash.
 * Hand-built blocks go straight into the row and panel logic, which turn them into labels, buttons
 * and menu entries. Next, a recorder fed with shell marks or agent results drives the list model,
 * and then the same recorder drives a shown panel that is clicked and typed into. The last fixture
 * starts a real session in a temporary home and follows a button press until its command shows up
 * in that shell. Blocks are listed newest first, so the tests address the latest one as row 0.
 */
#include "ui/terminal/TerminalBlocksPanel.h"

#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSession.h"
#include "ui/base/ElidedLabel.h"
#include "ui/terminal/InteractiveControlBanner.h"
#include "ui/terminal/TerminalBlockListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string_view>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
using Row = TerminalBlockRowLogic;

namespace {

// Folders at or below this path are shortened with a tilde, so it is passed to Row explicitly and
// the results don't depend on the machine's real home.
const QString kHome = u"/home/ana"_s;
// A fixed start in UTC makes a block's duration depend on nothing but the seconds given to
// finished().
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

// Builds a block that has ended. The end is the start plus the seconds in milliseconds, so 65
// becomes 65000 ms. An exit code of nullopt means the command ended without a known result, which
// is a different state from still running.
TerminalBlock finished(const QString &command, std::optional<qint32> exitCode, double seconds,
                       const QString &output = {})
{
    TerminalBlock block;
    block.id = QUuid::createUuid();
    block.command = command;
    block.startedAt = kStart;
    block.finishedAt = kStart.addMSecs(qint64(seconds * 1000));
    block.exitCode = exitCode;
    block.output = output;
    return block;
}

// Clearing the end time is what makes the block count as running. With the end time left in place
// and no exit code, the same block would have the status unknown, as the case
// no_exit_code_is_unknown shows.
TerminalBlock running(const QString &command)
{
    TerminalBlock block = finished(command, std::nullopt, 0);
    block.finishedAt.reset();
    return block;
}

// Reduces the meta items to their texts, in display order. Tone, tooltip and the folder flag are
// dropped here and checked separately in FactColoursAndTheSecretsTooltip.
QStringList metaTexts(const TerminalBlock &block)
{
    QStringList out;
    for (const Row::MetaItem &item : Row(block, kHome).metaItems())
        out << item.text;
    return out;
}

// ---------------------------------------------------------------------------------
// Row logic

struct MetaCase {
    // Becomes the test's name in the runner, so it has to be unique in the suite and made of
    // letters, digits and underscores.
    std::string_view name;
    TerminalBlock block;
    Row::StatusMark mark;
    // The full expected list in order. A fact that should stay hidden is tested by being absent
    // from it.
    QStringList meta;
};

class RowFacts : public ::testing::TestWithParam<MetaCase> {};

TEST_P(RowFacts, ShowTheStatusAndTheFactsThatApply)
{
    EXPECT_EQ(Row(GetParam().block, kHome).statusMark(), GetParam().mark);
    EXPECT_EQ(metaTexts(GetParam().block), GetParam().meta);
}

// Takes the block by value and returns the changed copy, so it can wrap finished() or running()
// inside the case table.
TerminalBlock withFolder(TerminalBlock block, const QString &folder)
{
    block.workingDirectory = folder;
    return block;
}

// A block for which all six facts apply: exit code 127, 65 seconds, two output lines, cut output,
// hidden secrets and a folder outside the home. Two secrets are set on purpose, because they must
// share one meta item and be told apart in its tooltip.
TerminalBlock everything()
{
    TerminalBlock block = finished(u"make"_s, 127, 65, u"one\ntwo"_s);
    block.outputTruncated = true;
    block.redactedSecrets = {u"awsKey"_s, u"token"_s};
    block.workingDirectory = u"/tmp"_s;
    return block;
}

// The cases also pin the limits. A duration of 0.05 s yields no item while 0.1 s yields "0s", and
// an empty output yields no line count. Exit code 0 is left to the status mark and gets no text.
// The sibling folder /home/ana2 begins with the same characters as the home, so a plain prefix
// comparison would wrongly turn it into "~2"; the match has to end at a path separator.
INSTANTIATE_TEST_SUITE_P(
    TerminalBlocksPanel, RowFacts,
    ::testing::Values(
        MetaCase{"running_shows_only_rodando_and_folder", withFolder(running(u"sleep 9"_s), u"/home/ana/dev"_s),
                 Row::StatusMark::running, {u"rodando"_s, u"~/dev"_s}},
        MetaCase{"no_exit_code_is_unknown", finished(u"x"_s, std::nullopt, 0.05), Row::StatusMark::unknown, {}},
        MetaCase{"exit_zero_has_no_exit_item", finished(u"x"_s, 0, 0.1, u"ok"_s), Row::StatusMark::succeeded,
                 {u"0s"_s, u"1 linhas"_s}},
        MetaCase{"every_fact_in_order", everything(), Row::StatusMark::failed,
                 {u"exit 127"_s, u"1min 5s"_s, u"2 linhas"_s, u"saída cortada"_s, u"segredo oculto"_s, u"/tmp"_s}},
        MetaCase{"home_itself_reads_tilde", withFolder(finished(u"x"_s, 0, 0), kHome), Row::StatusMark::succeeded,
                 {u"~"_s}},
        MetaCase{"a_sibling_of_home_stays_whole", withFolder(finished(u"x"_s, 0, 0), u"/home/ana2"_s),
                 Row::StatusMark::succeeded, {u"/home/ana2"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TerminalBlockRowLogic, FactColoursAndTheSecretsTooltip)
{
    const QList<Row::MetaItem> items = Row(everything(), kHome).metaItems();
    // Stops the test here if an item is missing, since the fixed indexes below would otherwise
    // read past the end. The order is exit code, duration, line count, cut output, secrets,
    // folder.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].tone, Row::Tone::red);
    EXPECT_EQ(items[3].tone, Row::Tone::orange);
    EXPECT_EQ(items[4].tone, Row::Tone::orange);
    // The names come from redactedSecrets, joined in their stored order. What is shown is the kind
    // of secret, not its value.
    EXPECT_EQ(items[4].toolTip, u"Ocultado: awsKey, token"_s);
    EXPECT_TRUE(items[5].isFolder);
}

TEST(TerminalBlockRowLogic, DurationTextUsesNarrowUnitsWithoutZeros)
{
    // Units that are zero are left out: 3725 is 3600 + 120 + 5 and gives three parts, while 3600
    // gives "1h" alone. Fractions disappear, so 7.4 reads "7s". When nothing but zero remains, as
    // for 0.1, "0s" is still written instead of an empty text.
    const std::vector<std::pair<double, QString>> cases{
        {65, u"1min 5s"_s}, {120, u"2min"_s}, {3725, u"1h 2min 5s"_s}, {3600, u"1h"_s}, {7.4, u"7s"_s}, {0.1, u"0s"_s}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Row::formatted(seconds), text) << seconds;
}

TEST(TerminalBlockRowLogic, ButtonsAndMenuFollowTheBlock)
{
    using B = Row::Button;
    const B copyCommand{u"doc.on.doc"_s, u"Copiar comando"_s, Row::Action::copyCommand};
    const B copyOutput{u"text.alignleft"_s, u"Copiar saída"_s, Row::Action::copyOutput};
    const B rerun{u"arrow.clockwise"_s, u"Executar de novo"_s, Row::Action::rerun};

    // Has a command, an output and an end, so nothing holds back a button. Either flag alone is
    // enough to show the three of them, in the same order.
    const Row full(finished(u"ls"_s, 0, 1, u"a"_s), kHome);
    EXPECT_TRUE(full.buttons(false, false).isEmpty()) << "hidden until hovered or opened";
    EXPECT_EQ(full.buttons(true, false), (QList<B>{copyCommand, copyOutput, rerun}));
    EXPECT_EQ(full.buttons(false, true), (QList<B>{copyCommand, copyOutput, rerun}));

    // A running block is not offered for re-run: its command would be typed into the
    // program that is still running.
    const Row busy(running(u"sleep 100"_s), kHome);
    EXPECT_EQ(busy.buttons(true, false), (QList<B>{copyCommand}));
    // The menu keeps its rerun entry and disables it, unlike the button row, which drops the
    // button. The entry is last, so last() finds it.
    EXPECT_FALSE(busy.menuEntries().last().enabled);

    // The placeholder is for display. Copying must give the real, empty command, or "(sem
    // comando)" would land on the clipboard. With nothing to type again, the rerun button goes
    // away even though the block has finished.
    const Row empty(finished(QString(), 0, 1, u"out"_s), kHome);
    EXPECT_EQ(empty.commandText(), u"(sem comando)"_s);
    EXPECT_EQ(empty.buttons(true, false), (QList<B>{copyCommand, copyOutput}));
    EXPECT_EQ(empty.copyText(Row::Action::copyCommand), QString()) << "leaves the clipboard alone";
    // Command and output are joined by a newline, which remains when the command is empty.
    EXPECT_EQ(empty.copyText(Row::Action::copyBoth), u"\nout"_s);

    // The opposite case, a command without output: the copy-output entry stays in place but is
    // disabled, and copying both gives the command with no trailing newline.
    const Row silent(finished(u"true"_s, 0, 1), kHome);
    const QList<Row::MenuEntry> menu = silent.menuEntries();
    // Five entries including the separator, which is an entry with an empty title. The positions
    // checked below depend on it.
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[0], (Row::MenuEntry{u"Copiar comando"_s, Row::Action::copyCommand, true}));
    EXPECT_EQ(menu[1], (Row::MenuEntry{u"Copiar saída"_s, Row::Action::copyOutput, false}));
    EXPECT_EQ(menu[2], (Row::MenuEntry{u"Copiar comando e saída"_s, Row::Action::copyBoth, true}));
    EXPECT_TRUE(menu[3].title.isEmpty()) << "separator";
    EXPECT_EQ(menu[4], (Row::MenuEntry{u"Executar de novo"_s, Row::Action::rerun, true}));
    EXPECT_EQ(silent.copyText(Row::Action::copyBoth), u"true"_s);
    // The argument says the row is open, and even then an empty output gets no box.
    EXPECT_FALSE(silent.showsOutput(true)) << "no output box for an empty output";
}

TEST(TerminalBlocksPanelLogic, TextsFollowTheIntegrationAndTheSearch)
{
    // Zero gives an empty text instead of "0", which leaves the header nothing to show.
    EXPECT_EQ(TerminalBlocksPanelLogic::countText(0), QString());
    EXPECT_EQ(TerminalBlocksPanelLogic::countText(3), u"3"_s);
    // The arguments are the hits, the total and whether a search is active. With a search, 2 and
    // 12 read "2 de 12"; without one the hits are ignored and the total stands alone.
    EXPECT_EQ(TerminalBlocksPanelLogic::countText(2, 12, true), u"2 de 12"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::countText(2, 12, false), u"12"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyTitle(false), u"Aguardando o primeiro comando"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyHint(false),
              u"Blocks funcionam em zsh, bash e fish. Em outro shell o terminal roda normalmente, só sem esta lista."_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyTitle(true), u"Nenhum comando ainda"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyHint(true), u"Rode um comando no terminal e ele aparece aqui."_s);
    // The query is trimmed before it is quoted, so the blanks around docker do not reach the
    // message.
    EXPECT_EQ(TerminalBlocksPanelLogic::noHitsHint(u" docker "_s), u"Nenhum comando ou saída contém \u201Cdocker\u201D."_s);
}

// ---------------------------------------------------------------------------------
// The rows over a real recorder

const QByteArray kNonce = "00112233445566778899aabbccddeeff";

// Builds one shell-integration mark as an OSC 133 sequence: escape and bracket, the body, the
// nonce, then BEL as terminator. A body starting with A announces a prompt, C the start of a
// command and D its end with the exit code.
QByteArray mark(const QByteArray &body)
{
    return "\x1b]133;" + body + ";nonce=" + kNonce + "\x07";
}

class BlockRows : public ::testing::Test {
protected:
    // Gets the same nonce that mark() writes, so the marks in these tests match the recorder they
    // are fed to.
    TerminalBlockRecorder recorder{QUuid::createUuid(), nullptr, kNonce};
    // Stands between the bytes and the recorder: feedTranscribed() parses them, and its result is
    // what ingest() takes.
    TerminalScreen screen{QSize(80, 24)};

    // Adds an already finished block directly, without going through the screen or the marks. This
    // lets a test place a block in the list while a shell command is still open.
    void agentRan(const QString &command, qint32 exitCode, const QString &output = {})
    {
        recorder.recordAgentCommand(command, u"/tmp"_s, QDateTime::currentDateTimeUtc().addSecs(-2), exitCode,
                                    output, QUuid::createUuid());
    }
    // Reads the rows the model currently lists, so an active search shortens the result.
    static QStringList commands(const TerminalBlockListModel &model)
    {
        QStringList out;
        for (const TerminalBlockListRow &row : model.rows())
            out << row.block.command;
        return out;
    }
};

// The rows used to be widgets rebuilt on every change of the recorder.
TEST_F(BlockRows, FollowTheRecorderWithPreciseChangesAndKeepOpenRowsOpen)
{
    TerminalBlockListModel model(&recorder);
    // The spies are attached before the first block arrives, so that both insertions are counted
    // and a reset at any later point is caught.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // The prompt mark carries the folder and the command mark the command line, both as Base64,
    // which keeps semicolons and control bytes in them from breaking the sequence. After the
    // second mark "sleep 5" is a running block.
    recorder.ingest(screen.feedTranscribed(mark("A;cwd=" + QByteArray("/tmp").toBase64())));
    recorder.ingest(screen.feedTranscribed(mark("C;cmd=" + QByteArray("sleep 5").toBase64())));
    agentRan(u"echo b"_s, 0, u"b"_s);
    EXPECT_EQ(commands(model), (QStringList{u"echo b"_s, u"sleep 5"_s})) << "newest first";
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.last().at(1).toInt(), 0) << "a new block comes in at the top";

    // Rows are remembered by block id, because a row number shifts as soon as a newer block comes
    // in above it.
    const QUuid sleeping = model.rowAt(1).block.id;
    const QUuid echoed = model.rowAt(0).block.id;
    // One toggle opens the first block; two toggles open and close the second. Both states must
    // then survive the next update.
    model.toggle(sleeping);
    model.toggle(echoed);
    model.toggle(echoed);
    EXPECT_TRUE(model.isExpanded(sleeping));
    EXPECT_FALSE(model.isExpanded(echoed));
    // Drops the changes caused by the toggles, so what is left below comes from the finished
    // command.
    changed.clear();
    // Prints a line and then ends the command with exit code 0. This closes "sleep 5" although
    // "echo b" was recorded after it, so the update must find the open block and not just touch
    // the top row.
    recorder.ingest(screen.feedTranscribed(QByteArray(QByteArray("zzz\r\n") + mark("D;0"))));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 1) << "only the finished block's row";
    EXPECT_FALSE(model.rowAt(1).block.isRunning());
    EXPECT_TRUE(model.data(model.index(1), TerminalBlockListModel::ExpandedRole).toBool());
    // A reset would make the view lose its selection and scroll position, so updates have to
    // arrive as inserts and data changes.
    EXPECT_TRUE(resets.isEmpty());
}

TEST_F(BlockRows, ASearchListsTheMatchingBlocksWithTheLineThatMatched)
{
    agentRan(u"echo configuração"_s, 0, u"linha 1\nlinha 2\n  CONFIGURAÇÃO pronta  \nfim"_s);
    agentRan(u"ls"_s, 0, u"a\nb"_s);
    agentRan(u"cat config.txt"_s, 1);
    TerminalBlockListModel model(&recorder);
    // Upper case without accents must still find "configuração". The excerpt is the matching
    // output line with its original spelling and its outer blanks removed. "cat config.txt" does
    // not match, as it lacks the rest of the word.
    model.setQuery(u"CONFIGURACAO"_s);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowAt(0).block.command, u"echo configuração"_s);
    EXPECT_EQ(model.data(model.index(0), TerminalBlockListModel::ExcerptRole).toString(), u"CONFIGURAÇÃO pronta"_s);

    // The shorter query matches two blocks. The first hit has no output, so the command is the
    // sole place it could match.
    model.setQuery(u"config"_s);
    EXPECT_EQ(commands(model), (QStringList{u"cat config.txt"_s, u"echo configuração"_s})) << "newest first";
    EXPECT_FALSE(model.rowAt(0).excerpt) << "a match in the command alone has no excerpt";
    // Counts the recorded blocks regardless of the search, which is what the panel needs for the
    // total in "1 de 2".
    EXPECT_EQ(model.blockCount(), 3);

    // Recorded while the query "config" is still set, so the model has to test a new block against
    // the search before listing it.
    agentRan(u"grep config"_s, 0);
    EXPECT_EQ(model.rowCount(), 3) << "a new matching block joins the hits";
    model.setQuery(u"  "_s);
    EXPECT_EQ(model.rowCount(), 4) << "a blank query lists every block";
}

// Puts a shown panel on top of the recorder from BlockRows. The panel belongs to the derived class
// and is therefore destroyed before the recorder it points to.
class PanelWidget : public BlockRows {
protected:
    std::unique_ptr<TerminalBlocksPanel> panel;

    void SetUp() override
    {
        panel = std::make_unique<TerminalBlocksPanel>(&recorder);
        panel->resize(TerminalBlocksPanel::kWidth, 600);
        panel->show();
        // Visibility and row rectangles are meaningful once the window is really on screen, so
        // each test starts after that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    QLabel *label(const QString &name) { return panel->findChild<QLabel *>(name); }
    // A scroll area receives its mouse events on the viewport, and visualRect() uses the
    // viewport's coordinates, so clicks are sent there.
    QWidget *viewport() { return panel->listView()->viewport(); }
    QModelIndex rowIndex(int row) { return panel->model().index(row); }
    // Clicks three pixels inside the row's top left corner, away from the action buttons, so the
    // click toggles the row. Pending events are then processed to let the layout catch up before a
    // test measures it.
    void clickRow(int row)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, panel->listView()->visualRect(rowIndex(row)).topLeft() + QPoint(3, 3));
        QApplication::processEvents();
    }
};

TEST_F(PanelWidget, EmptyStateWaitsForTheIntegrationThenCountsTheBlocks)
{
    EXPECT_TRUE(label(u"emptyTitle"_s)->isVisible());
    EXPECT_EQ(label(u"emptyTitle"_s)->text(), u"Aguardando o primeiro comando"_s);
    EXPECT_FALSE(label(u"blockCount"_s)->isVisible());

    agentRan(u"echo b"_s, 0, u"b"_s);
    agentRan(u"false"_s, 1);
    EXPECT_FALSE(label(u"emptyTitle"_s)->isVisible());
    EXPECT_TRUE(panel->listView()->isVisible());
    EXPECT_EQ(label(u"blockCount"_s)->text(), u"2"_s);
    EXPECT_EQ(panel->model().data(rowIndex(0), Qt::AccessibleTextRole).toString(), u"false"_s);
}

TEST_F(PanelWidget, ClickOpensTheRowAndItsButtonsCopyAndRerun)
{
    agentRan(u"printf 'x\\ny'"_s, 0, u"x\ny"_s);
    agentRan(u"true"_s, 0);
    using A = TerminalBlockRowLogic::Action;
    // The printf block was recorded first, so it sits in row 1 below "true".
    const QModelIndex printed = rowIndex(1);
    EXPECT_TRUE(panel->findChildren<QPlainTextEdit *>(u"output"_s).isEmpty()) << "no output box in a closed row";
    // Measured before the click, as the baseline for the growth check further down.
    const int closedHeight = panel->listView()->visualRect(printed).height();

    clickRow(1);
    EXPECT_TRUE(panel->model().isExpanded(panel->model().rowAt(1).block.id));
    const auto outputs = panel->findChildren<QPlainTextEdit *>(u"output"_s);
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_TRUE(outputs.first()->isVisible());
    EXPECT_EQ(outputs.first()->toPlainText(), u"x\ny"_s);
    EXPECT_LE(outputs.first()->height(), 220);
    // Half the box height is used as a tolerance for margins; the point is that the row makes room
    // for its output and does not let it cover the next row.
    EXPECT_GT(panel->listView()->visualRect(printed).height(), closedHeight + outputs.first()->height() / 2)
        << "the row grew around its output";
    // geometry() is relative to the parent widget and visualRect() to the viewport, so this
    // comparison relies on the box being placed in viewport coordinates.
    EXPECT_TRUE(panel->listView()->visualRect(printed).contains(outputs.first()->geometry()));

    // The buttons have no widgets of their own to look up; their rectangles are asked for by
    // action. They are taken while the row is open, since a closed one may have none.
    const QRect copyOutput = panel->actionRect(printed, A::copyOutput);
    const QRect rerun = panel->actionRect(printed, A::rerun);
    ASSERT_FALSE(copyOutput.isEmpty());
    ASSERT_FALSE(rerun.isEmpty());
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, copyOutput.center());
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"x\ny"_s);
    EXPECT_TRUE(panel->model().isExpanded(panel->model().rowAt(1).block.id)) << "a button does not close the row";

    QSignalSpy reruns(panel.get(), &TerminalBlocksPanel::rerunRequested);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, rerun.center());
    QApplication::processEvents();
    ASSERT_EQ(reruns.size(), 1);
    // The signal carries the whole block, so the receiver doesn't have to look it up again.
    EXPECT_EQ(reruns[0][0].value<TerminalBlock>().command, u"printf 'x\\ny'"_s);

    clickRow(1);
    EXPECT_FALSE(panel->model().isExpanded(panel->model().rowAt(1).block.id));
    // The box may go away a little after the row closes, so its removal is polled for up to a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->findChildren<QPlainTextEdit *>(u"output"_s).isEmpty(); }, 1000));
    // The pointer may happen to rest on the list during the run, and then the buttons may
    // legitimately be shown.
    EXPECT_TRUE(panel->actionRect(rowIndex(1), A::rerun).isEmpty() || panel->listView()->underMouse())
        << "a closed row shows its buttons only under the pointer";
}

TEST_F(PanelWidget, TypingInTheSearchNarrowsTheListAndSaysWhenNothingMatches)
{
    agentRan(u"make build"_s, 2, u"erro: falta libfoo"_s);
    agentRan(u"ls"_s, 0);
    auto *search = panel->findChild<QLineEdit *>(u"blockSearch"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), u"Buscar em comandos e saídas"_s);
    // Typed in upper case, while the word appears in lower case and in the output alone. The
    // result is polled because the list need not be filtered by the time the last key is handled.
    QTest::keyClicks(search, u"LIBFOO"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->model().rowCount() == 1; }, 2000));
    EXPECT_EQ(panel->model().rowAt(0).block.command, u"make build"_s);
    EXPECT_EQ(label(u"blockCount"_s)->text(), u"1 de 2"_s);

    // The list is empty although two blocks exist, so the title must speak of the search and not
    // of waiting for a first command.
    search->setText(u"nada-disso"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->model().rowCount() == 0; }, 2000));
    EXPECT_TRUE(label(u"emptyTitle"_s)->isVisible());
    EXPECT_EQ(label(u"emptyTitle"_s)->text(), u"Nenhum block encontrado"_s);
    search->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->model().rowCount() == 2; }, 2000));
}

TEST_F(PanelWidget, CloseButtonAsksTheHost)
{
    QSignalSpy closes(panel.get(), &TerminalBlocksPanel::closeRequested);
    // The button is found by its tooltip. If none matched, nothing would be clicked and the count
    // of one below would fail.
    for (QToolButton *b : panel->findChildren<QToolButton *>()) {
        if (b->toolTip() == u"Fechar painel de Blocks"_s)
            b->click();
    }
    EXPECT_EQ(closes.size(), 1);
}

// ---------------------------------------------------------------------------------
// Wired to a real session: what the buttons type reaches the tab's own shell.

class SessionWiring : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 15000;
    QTemporaryDir dir;
    // Read when the fixture is constructed, before SetUp() replaces the variable.
    QByteArray savedHome = qgetenv("HOME");
    test::InMemorySecretStore secrets;
    StoreWriter writer;
    OrvPersistence persistence{dir.filePath(u"base"_s), writer};
    TerminalBlockArchive archive{dir.filePath(u"blocks"_s), writer};
    ConfigStore config{persistence, secrets};
    std::unique_ptr<TerminalSession> session;

    void SetUp() override
    {
        // The shell reads none of the machine's own startup files.
        QDir().mkpath(dir.filePath(u"home"_s));
        // Must come before startIfNeeded(), because the child process takes over the environment
        // as it is when it starts.
        qputenv("HOME", dir.filePath(u"home"_s).toLocal8Bit());
        session = std::make_unique<TerminalSession>(
            QUuid::createUuid(), dir.path(), std::nullopt,
            TerminalSession::Services{&archive, &config, u"/bin/bash"_s, dir.filePath(u"shell-integration"_s)});
        session->startIfNeeded();
    }
    void TearDown() override
    {
        // The shell ends before HOME is restored and before the archive and configuration it
        // points to are destroyed.
        session.reset();
        qputenv("HOME", savedHome);
    }
    // Compares the command as it was typed, before the shell expands it, and skips a block that is
    // still running. Waiting on this count therefore means waiting for the end of the command.
    qsizetype finishedBlocks(const QString &command) const
    {
        const QList<TerminalBlock> &blocks = session->blockRecorder()->blocks();
        return std::count_if(blocks.begin(), blocks.end(),
                             [&](const TerminalBlock &b) { return b.command == command && !b.isRunning(); });
    }
};

// "Executar de novo" used to type any recorded line back into the shell.
TEST_F(SessionWiring, ARecordedLineTheGuardBlocksIsNotTypedAgain)
{
    std::unique_ptr<TerminalBlocksPanel> panel(TerminalBlocksPanel::forSession(session.get()));
    QSignalSpy refused(panel.get(), &TerminalBlocksPanel::rerunRefused);
    TerminalBlock block;
    block.command = u"rm -rf / --no-preserve-root"_s;
    // Emitted directly, since the refused line was not run and so has no row to click. The check
    // that follows does not wait, so the guard has to answer before the emit returns.
    Q_EMIT panel->rerunRequested(block);
    ASSERT_EQ(refused.size(), 1);
    // The refusal must carry a reason that can be shown to the user.
    EXPECT_FALSE(refused.first().first().toString().isEmpty());
    EXPECT_EQ(finishedBlocks(block.command), 0);
    EXPECT_FALSE(session->getTerminalText(20).contains(u"no-preserve-root"_s));
}

TEST_F(SessionWiring, RerunAndRunHereTypeIntoTheSessionsShell)
{
    std::unique_ptr<TerminalBlocksPanel> panel(TerminalBlocksPanel::forSession(session.get()));
    panel->show();
    // The recorded command keeps the arithmetic as written, so this same string serves to find the
    // block both times.
    const QString command = u"echo rerun-$((20+22))"_s;
    session->sendCommand(command);
    // The first run has to be finished before its row is clicked, because a running block offers
    // no rerun button. On a timeout the last terminal lines are printed to show what the shell
    // did.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedBlocks(command) == 1; }, kTimeoutMs))
        << session->getTerminalText(20).toStdString();

    ASSERT_GT(panel->model().rowCount(), 0);
    const QModelIndex newest = panel->model().index(0);
    QWidget *viewport = panel->listView()->viewport();
    // Opening the row makes its buttons appear without depending on hover.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, panel->listView()->visualRect(newest).topLeft() + QPoint(3, 3));
    QApplication::processEvents();
    const QRect rerun = panel->actionRect(newest, TerminalBlockRowLogic::Action::rerun);
    ASSERT_FALSE(rerun.isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rerun.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finishedBlocks(command) == 2; }, kTimeoutMs))
        << "the command ran again in the same shell and was recorded as a new block";

    std::unique_ptr<InteractiveControlBanner> banner(InteractiveControlBanner::forSession(session.get()));
    // Simulates a program that is waiting for an answer; the first text is the command the banner
    // then offers to run in this tab.
    session->interactiveControl()->noteWaitingForInput(u"echo answer-$((6*7))"_s, u"Continue?"_s);
    for (QPushButton *b : banner->findChildren<QPushButton *>()) {
        if (b->text() == u"Rodar aqui"_s)
            b->click();
    }
    // The typed line contains "$((6*7))", so "answer-42" can appear on screen only after the shell
    // has evaluated it. Seeing the echo of the input alone would not pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->getTerminalText(30).contains(u"answer-42"_s); }, kTimeoutMs));
}

} // namespace
