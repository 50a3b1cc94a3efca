#include "ui/terminal/TerminalBlocksPanel.h"

#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSession.h"
#include "ui/base/ElidedLabel.h"
#include "ui/terminal/InteractiveControlBanner.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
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

const QString kHome = u"/home/ana"_s;
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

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

TerminalBlock running(const QString &command)
{
    TerminalBlock block = finished(command, std::nullopt, 0);
    block.finishedAt.reset();
    return block;
}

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
    std::string_view name;
    TerminalBlock block;
    Row::StatusMark mark;
    QStringList meta;
};

class RowFacts : public ::testing::TestWithParam<MetaCase> {};

TEST_P(RowFacts, ShowTheStatusAndTheFactsThatApply)
{
    EXPECT_EQ(Row(GetParam().block, kHome).statusMark(), GetParam().mark);
    EXPECT_EQ(metaTexts(GetParam().block), GetParam().meta);
}

TerminalBlock withFolder(TerminalBlock block, const QString &folder)
{
    block.workingDirectory = folder;
    return block;
}

TerminalBlock everything()
{
    TerminalBlock block = finished(u"make"_s, 127, 65, u"one\ntwo"_s);
    block.outputTruncated = true;
    block.redactedSecrets = {u"awsKey"_s, u"token"_s};
    block.workingDirectory = u"/tmp"_s;
    return block;
}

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
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].tone, Row::Tone::red);
    EXPECT_EQ(items[3].tone, Row::Tone::orange);
    EXPECT_EQ(items[4].tone, Row::Tone::orange);
    EXPECT_EQ(items[4].toolTip, u"Ocultado: awsKey, token"_s);
    EXPECT_TRUE(items[5].isFolder);
}

TEST(TerminalBlockRowLogic, DurationTextUsesNarrowUnitsWithoutZeros)
{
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

    const Row full(finished(u"ls"_s, 0, 1, u"a"_s), kHome);
    EXPECT_TRUE(full.buttons(false, false).isEmpty()) << "hidden until hovered or opened";
    EXPECT_EQ(full.buttons(true, false), (QList<B>{copyCommand, copyOutput, rerun}));
    EXPECT_EQ(full.buttons(false, true), (QList<B>{copyCommand, copyOutput, rerun}));

    // A running block is not offered for re-run: its command would be typed into the
    // program that is still running.
    const Row busy(running(u"sleep 100"_s), kHome);
    EXPECT_EQ(busy.buttons(true, false), (QList<B>{copyCommand}));
    EXPECT_FALSE(busy.menuEntries().last().enabled);

    const Row empty(finished(QString(), 0, 1, u"out"_s), kHome);
    EXPECT_EQ(empty.commandText(), u"(sem comando)"_s);
    EXPECT_EQ(empty.buttons(true, false), (QList<B>{copyCommand, copyOutput}));
    EXPECT_EQ(empty.copyText(Row::Action::copyCommand), QString()) << "leaves the clipboard alone";
    EXPECT_EQ(empty.copyText(Row::Action::copyBoth), u"\nout"_s);

    const Row silent(finished(u"true"_s, 0, 1), kHome);
    const QList<Row::MenuEntry> menu = silent.menuEntries();
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[0], (Row::MenuEntry{u"Copiar comando"_s, Row::Action::copyCommand, true}));
    EXPECT_EQ(menu[1], (Row::MenuEntry{u"Copiar saída"_s, Row::Action::copyOutput, false}));
    EXPECT_EQ(menu[2], (Row::MenuEntry{u"Copiar comando e saída"_s, Row::Action::copyBoth, true}));
    EXPECT_TRUE(menu[3].title.isEmpty()) << "separator";
    EXPECT_EQ(menu[4], (Row::MenuEntry{u"Executar de novo"_s, Row::Action::rerun, true}));
    EXPECT_EQ(silent.copyText(Row::Action::copyBoth), u"true"_s);
    EXPECT_FALSE(silent.showsOutput(true)) << "no output box for an empty output";
}

TEST(TerminalBlocksPanelLogic, RowsOpenIndependentlyAndTextsFollowTheIntegration)
{
    TerminalBlocksPanelLogic logic;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    logic.toggle(a);
    logic.toggle(b);
    EXPECT_TRUE(logic.isExpanded(a) && logic.isExpanded(b));
    logic.toggle(a);
    EXPECT_FALSE(logic.isExpanded(a));
    EXPECT_TRUE(logic.isExpanded(b));

    EXPECT_EQ(TerminalBlocksPanelLogic::countText(0), QString());
    EXPECT_EQ(TerminalBlocksPanelLogic::countText(3), u"3"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyTitle(false), u"Aguardando o primeiro comando"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyHint(false),
              u"Blocks funcionam em zsh, bash e fish. Em outro shell o terminal roda normalmente, só sem esta lista."_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyTitle(true), u"Nenhum comando ainda"_s);
    EXPECT_EQ(TerminalBlocksPanelLogic::emptyHint(true), u"Rode um comando no terminal e ele aparece aqui."_s);
}

// ---------------------------------------------------------------------------------
// The widget over a real recorder

const QByteArray kNonce = "00112233445566778899aabbccddeeff";

QByteArray mark(const QByteArray &body)
{
    return "\x1b]133;" + body + ";nonce=" + kNonce + "\x07";
}

class PanelWidget : public ::testing::Test {
protected:
    TerminalBlockRecorder recorder{QUuid::createUuid(), nullptr, kNonce};
    TerminalScreen screen{QSize(80, 24)};
    std::unique_ptr<TerminalBlocksPanel> panel;

    void SetUp() override
    {
        panel = std::make_unique<TerminalBlocksPanel>(&recorder);
        panel->resize(TerminalBlocksPanel::kWidth, 600);
        panel->show();
    }
    void agentRan(const QString &command, qint32 exitCode, const QString &output = {})
    {
        recorder.recordAgentCommand(command, u"/tmp"_s, QDateTime::currentDateTimeUtc().addSecs(-2), exitCode,
                                    output, QUuid::createUuid());
    }
    QLabel *label(const QString &name) { return panel->findChild<QLabel *>(name); }
    QStringList rowCommands()
    {
        QStringList out;
        for (TerminalBlockRow *row : panel->rows())
            out << row->findChild<ElidedLabel *>(u"command"_s)->fullText();
        return out;
    }
};

TEST_F(PanelWidget, EmptyStateWaitsForTheIntegrationThenListsNewestFirst)
{
    EXPECT_TRUE(label(u"emptyTitle"_s)->isVisible());
    EXPECT_EQ(label(u"emptyTitle"_s)->text(), u"Aguardando o primeiro comando"_s);
    EXPECT_FALSE(label(u"blockCount"_s)->isVisible());

    recorder.ingest(screen.feedTranscribed(mark("A;cwd=" + QByteArray("/tmp").toBase64())));
    recorder.ingest(screen.feedTranscribed(mark("C;cmd=" + QByteArray("sleep 5").toBase64())));
    ASSERT_EQ(panel->rows().size(), 1);
    TerminalBlockRow *first = panel->rows().first();
    EXPECT_NE(first->findChild<QWidget *>(u"status"_s), nullptr);
    EXPECT_TRUE(qobject_cast<QLabel *>(first->findChild<QWidget *>(u"status"_s)) == nullptr) << "a spinner, not a mark";

    agentRan(u"echo b"_s, 0, u"b"_s);
    agentRan(u"false"_s, 1);
    EXPECT_EQ(rowCommands(), (QStringList{u"false"_s, u"echo b"_s, u"sleep 5"_s}));
    EXPECT_EQ(label(u"blockCount"_s)->text(), u"3"_s);
    EXPECT_TRUE(label(u"blockCount"_s)->isVisible());
    EXPECT_EQ(panel->rows().last(), first) << "an existing row is kept, not rebuilt";
}

TEST_F(PanelWidget, ClickOpensTheRowAndItsButtonsCopyAndRerun)
{
    agentRan(u"printf 'x\\ny'"_s, 0, u"x\ny"_s);
    ASSERT_EQ(panel->rows().size(), 1);
    TerminalBlockRow *row = panel->rows().first();
    auto *output = row->findChild<QPlainTextEdit *>(u"output"_s);
    EXPECT_FALSE(output->isVisible());
    EXPECT_TRUE(row->findChildren<QToolButton *>().isEmpty()) << "no buttons before hover or open";

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(row->isExpanded());
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(output->toPlainText(), u"x\ny"_s);
    EXPECT_LE(output->height(), 220);

    QToolButton *copyOutput = nullptr;
    QToolButton *rerun = nullptr;
    for (QToolButton *b : row->findChildren<QToolButton *>()) {
        if (b->toolTip() == u"Copiar saída"_s)
            copyOutput = b;
        if (b->toolTip() == u"Executar de novo"_s)
            rerun = b;
    }
    ASSERT_TRUE(copyOutput && rerun);
    copyOutput->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"x\ny"_s);

    QSignalSpy reruns(panel.get(), &TerminalBlocksPanel::rerunRequested);
    rerun->click();
    ASSERT_EQ(reruns.size(), 1);
    EXPECT_EQ(reruns[0][0].value<TerminalBlock>().command, u"printf 'x\\ny'"_s);

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(output->isVisible());
}

TEST_F(PanelWidget, CloseButtonAsksTheHost)
{
    QSignalSpy closes(panel.get(), &TerminalBlocksPanel::closeRequested);
    for (QToolButton *b : panel->findChildren<QToolButton *>()) {
        if (b->toolTip() == u"Fechar painel de Blocks"_s)
            b->click();
    }
    EXPECT_EQ(closes.size(), 1);
}

TEST_F(PanelWidget, RowsAreMadeInBatchesAsTheListScrolls)
{
    for (int i = 0; i < TerminalBlocksPanel::kRowBatch + 10; ++i)
        agentRan(u"echo %1"_s.arg(i), 0);
    EXPECT_EQ(panel->rows().size(), TerminalBlocksPanel::kRowBatch);
    EXPECT_EQ(rowCommands().first(), u"echo %1"_s.arg(TerminalBlocksPanel::kRowBatch + 9));
    auto *scroll = panel->findChild<QScrollArea *>();
    QApplication::processEvents();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(panel->rows().size(), TerminalBlocksPanel::kRowBatch + 10);
}

// ---------------------------------------------------------------------------------
// Wired to a real session: what the buttons type reaches the tab's own shell.

class SessionWiring : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 15000;
    QTemporaryDir dir;
    QByteArray savedHome = qgetenv("HOME");
    test::InMemorySecretStore secrets;
    TerminalBlockArchive archive{dir.filePath(u"blocks"_s)};
    OrvPersistence persistence{dir.filePath(u"base"_s)};
    ConfigStore config{persistence, secrets};
    std::unique_ptr<TerminalSession> session;

    void SetUp() override
    {
        // The shell reads none of the machine's own startup files.
        QDir().mkpath(dir.filePath(u"home"_s));
        qputenv("HOME", dir.filePath(u"home"_s).toLocal8Bit());
        session = std::make_unique<TerminalSession>(
            QUuid::createUuid(), dir.path(), std::nullopt,
            TerminalSession::Services{&archive, &config, u"/bin/bash"_s, dir.filePath(u"shell-integration"_s)});
        session->startIfNeeded();
    }
    void TearDown() override
    {
        session.reset();
        qputenv("HOME", savedHome);
    }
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
    Q_EMIT panel->rerunRequested(block);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_FALSE(refused.first().first().toString().isEmpty());
    EXPECT_EQ(finishedBlocks(block.command), 0);
    EXPECT_FALSE(session->getTerminalText(20).contains(u"no-preserve-root"_s));
}

TEST_F(SessionWiring, RerunAndRunHereTypeIntoTheSessionsShell)
{
    std::unique_ptr<TerminalBlocksPanel> panel(TerminalBlocksPanel::forSession(session.get()));
    panel->show();
    const QString command = u"echo rerun-$((20+22))"_s;
    session->sendCommand(command);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedBlocks(command) == 1; }, kTimeoutMs))
        << session->getTerminalText(20).toStdString();

    ASSERT_FALSE(panel->rows().isEmpty());
    TerminalBlockRow *row = panel->rows().first();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, 3));
    for (QToolButton *b : row->findChildren<QToolButton *>()) {
        if (b->toolTip() == u"Executar de novo"_s)
            b->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return finishedBlocks(command) == 2; }, kTimeoutMs))
        << "the command ran again in the same shell and was recorded as a new block";

    std::unique_ptr<InteractiveControlBanner> banner(InteractiveControlBanner::forSession(session.get()));
    session->interactiveControl()->noteWaitingForInput(u"echo answer-$((6*7))"_s, u"Continue?"_s);
    for (QPushButton *b : banner->findChildren<QPushButton *>()) {
        if (b->text() == u"Rodar aqui"_s)
            b->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->getTerminalText(30).contains(u"answer-42"_s); }, kTimeoutMs));
}

} // namespace
