// The settings pane of the MCP servers: its logic without a window, and what a person
// sees in the offscreen widgets.
#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "mcp/MCPManager.h"
#include "mcp/MCPServerList.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "ui/settings/FlowLayout.h"
#include "ui/settings/MCPServerFormView.h"
#include "ui/settings/MCPSettingsLogic.h"
#include "ui/settings/MCPSettingsView.h"
#include "ui/settings/SettingsSection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Compares the whole text, so a label holding more than `text` doesn't match. isVisibleTo(root)
// asks whether the label would show if `root` did, so a label on a hidden page inside the pane
// doesn't count.
bool showsText(QWidget *root, const QString &text)
{
    // Widgets added to a shown pane are shown by a queued call.
    QCoreApplication::processEvents();
    // The second round picks up what the handlers of the first one left queued.
    QCoreApplication::processEvents();
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text() == text)
            return true;
    }
    return false;
}

// Also goes by tool tip, so that a button with an icon and no text can be found. Hidden buttons
// count too, and the result is nullptr when nothing matches.
QPushButton *buttonNamed(QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text || b->toolTip() == text)
            return b;
    }
    return nullptr;
}

// The order of the members matters: `persistence` takes the path of `dir` and the writer, and
// `config` takes `persistence` and `secrets`, so what is used must be declared before its user.
// Destruction then runs the other way round, and `config` goes before the stores under it.
struct ConfigFixture {
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
};

} // namespace

// A round trip through fill() and build() must give back an equal config, although the form holds
// arguments and environment as plain text.
TEST(MCPServerFormLogic, EditingAndSavingUnchangedKeepsEveryArgumentAndSecret)
{
    // Chosen to break a careless split: a space inside one argument, a comma inside another and a
    // comma inside an environment value. The server is also switched off, a state the four form
    // fields don't carry, so build() has to take it from the original.
    const MCPServerConfig stored{"srv",
                                 "node",
                                 {"/path with space/main.js", "--name=a,b"},
                                 {{"API_TOKEN", "orv-secret:mcp_env.srv.API_TOKEN"}, {"LIST", "a,b"}},
                                 false};
    const auto fields = MCPServerFormLogic::fill(stored);
    EXPECT_FALSE(fields.envText.contains("orv-secret")) << "the reference is shown as a placeholder";
    // The server being edited is also in the list of existing ones; keeping its own name must not
    // count as a duplicate.
    const auto built = MCPServerFormLogic::build(fields, stored, {stored});
    EXPECT_EQ(built.config, stored);
    EXPECT_TRUE(built.dropped.isEmpty());
    EXPECT_FALSE(built.error);

    // The same name without an original is a duplicate. build() still returns the rest beside the
    // error: "A=1,BROKEN" is split at the comma, and BROKEN, having no "=", lands in `dropped`.
    MCPServerFormLogic::Fields fresh{"srv", "npx", "", "A=1,BROKEN"};
    const auto duplicate = MCPServerFormLogic::build(fresh, std::nullopt, {stored});
    EXPECT_EQ(duplicate.error, QString("Já existe um servidor MCP chamado srv."));
    EXPECT_EQ(duplicate.dropped, QStringList{"BROKEN"});
    EXPECT_TRUE(duplicate.config.enabled);
    // A name of blanks and tabs counts as missing, even with a command filled in.
    EXPECT_FALSE(MCPServerFormLogic::canSave({" \t", "node", "", ""}));
    EXPECT_EQ(MCPServerFormLogic::title(stored), "Editar srv");
    EXPECT_EQ(MCPServerFormLogic::title(std::nullopt), "Novo Servidor MCP");
}

TEST(MCPSettingsLogic, RowsFollowTheSwitchAndTheManagersStatus)
{
    using Status = MCPManager::ServerStatus;
    using Tone = MCPSettingsLogic::Tone;
    const MCPServerConfig on{"a", "node", {"x.js"}, {}, true};
    MCPServerConfig off = on;
    off.enabled = false;
    // Statuses are looked up by server name. Both `on` and `off` are called "a", so they find the
    // same connected entry and differ just in their switch.
    const QMap<QString, Status> statuses{{"a", Status::connected(13)}};
    const auto row = MCPSettingsLogic::row(on, statuses);
    EXPECT_EQ(row.commandLine, "node x.js");
    EXPECT_EQ(row.statusLine, QString("Conectado (13 tools)"));
    EXPECT_EQ(row.dot, Tone::green);
    EXPECT_EQ(MCPSettingsLogic::row(off, statuses).dot, Tone::grey) << "switched off is grey whatever the manager says";
    // A server the manager has reported nothing about has no status line at all, rather than an
    // empty one.
    EXPECT_FALSE(MCPSettingsLogic::row(on, {}).statusLine);
    EXPECT_EQ(MCPSettingsLogic::importNotice(2, MCPImportSource::cursor), "2 servidor(es) importado(s) de Cursor.");
    // The environment is a QMap, which iterates in key order, so B and A put in that order come
    // out as A, B. The values are replaced by bullets.
    EXPECT_EQ(MCPSettingsLogic::maskedEnvKeys({"s", "c", {}, {{"B", "2"}, {"A", "1"}}, true}), "A=•••, B=•••");
}

TEST(FlowLayout, ChildrenWrapLikeWords)
{
    const QList<QSizeF> three{{40, 10}, {40, 10}, {40, 10}};
    // With a gap of 4 the second item starts at 40 + 4 = 44 and ends at 84. The third would end at
    // 88 + 40 = 128, past 100, so it opens a row at y = 10 + 4 = 14, and the total height is 14 +
    // 10 = 24.
    const auto wrapped = FlowLayout::compute(three, 4, 100);
    EXPECT_EQ(wrapped.positions, (QList<QPointF>{{0, 0}, {44, 0}, {0, 14}}));
    EXPECT_EQ(wrapped.height, 24);
    // An unlimited width never wraps: 3 × 40 + 2 × 4 = 132, with no gap after the last item.
    const auto oneRow = FlowLayout::compute(three, 4, std::numeric_limits<qreal>::infinity());
    EXPECT_EQ(oneRow.width, 132);
    EXPECT_EQ(oneRow.height, 10);
    // 48 + 4 + 48 is exactly 100.
    EXPECT_EQ(FlowLayout::compute({{48, 10}, {48, 10}}, 4, 100).positions.at(1), QPointF(52, 0)) << "equal still fits";
    // An item wider than the line is still placed, alone on its row, and the next one starts below
    // it at 10 + 4.
    EXPECT_EQ(FlowLayout::compute({{150, 10}, {10, 20}}, 4, 100).positions.at(1), QPointF(0, 14));
    // One row per item: 10 + 4 + 20 + 4 + 30 = 68.
    EXPECT_EQ(FlowLayout::compute({{10, 10}, {10, 20}, {10, 30}}, 4, 0).height, 68) << "width 0: one column";
    EXPECT_EQ(FlowLayout::compute({}, 4, 100).height, 0);
}

// A wrapped note given only its own size hint wrapped narrow and was cut off below, and a
// button beside a wider row was stretched to it.
TEST(SettingsSection, WrappedTextTakesTheCardsWidthAndControlsKeepTheirOwn)
{
    const QString longText = QStringLiteral("Roda no computador: o áudio não sai da máquina, mas a primeira vez "
                                            "baixa o modelo e o FFmpeg, o que leva alguns minutos em conexões lentas.");
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *section = new SettingsSection(QStringLiteral("Motor"), QStringLiteral("waveform"), QString(), &page);
    column->addWidget(section);
    column->addStretch(1);
    auto *button = new QPushButton(QStringLiteral("Verificar"), section);
    section->content()->addWidget(button);
    auto *note = new QLabel(longText, section);
    section->content()->addWidget(note);
    note->setWordWrap(true); // after it was added: the card follows
    // A nested layout is a case of its own: the bullet keeps its size and the wrapped text beside
    // it has to reach the right margin of the card.
    auto *row = new QHBoxLayout;
    auto *rowText = new QLabel(longText, section);
    rowText->setWordWrap(true);
    row->addWidget(new QLabel(QStringLiteral("•"), section));
    row->addWidget(rowText);
    section->content()->addLayout(row);
    auto *field = new QLineEdit(section);
    field->setFixedWidth(120);
    section->content()->addWidget(field);

    // The same widgets are laid out narrow and then wide, so sizes left over from the first pass
    // would show up in the second.
    for (const int width : {360, 640}) {
        page.resize(width, 700);
        page.show();
        // Delivers the pending layout requests now; the geometry read below could otherwise be
        // from before the resize.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *card = note->parentWidget();
        // The card keeps a margin of 14 on both sides, so a card 300 wide would leave 272 for its
        // content.
        const int inner = card->width() - 2 * 14;
        EXPECT_EQ(note->width(), inner) << width;
        // heightForWidth() is what the wrapped lines need at this width; anything less cuts off
        // the last of them.
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << width;
        // QRect::right() is x + width - 1, hence the extra 1.
        EXPECT_EQ(rowText->geometry().right(), card->width() - 14 - 1) << width;
        EXPECT_GE(rowText->height(), rowText->heightForWidth(rowText->width())) << width;
        EXPECT_EQ(button->width(), button->sizeHint().width()) << width;
        EXPECT_EQ(button->x(), 14) << width;
        EXPECT_EQ(field->width(), 120) << width;
        EXPECT_EQ(field->x(), 14) << width;
        // The field was added last, so its lower edge plus the margin is the least height the card
        // may have.
        EXPECT_GE(card->height(), field->geometry().bottom() + 14) << width << ": nothing runs off the card";
    }
}

TEST(MCPSettingsView, ServersAreAddedShownAndAnUnreadableListIsNeverWrittenOver)
{
    ConfigFixture f;
    MCPManager manager(f.secrets);
    MCPSettingsView pane(f.config, manager);
    pane.show();
    EXPECT_TRUE(showsText(&pane, "Nenhum servidor MCP configurado"));
    // The command doesn't exist, so the server is stored but can't start, which gives the pane an
    // error to show.
    pane.addServer({"ghost", "orv-no-such-mcp-server", {"--x"}, {{"GITHUB_TOKEN", "ghp_x"}}, true});
    ASSERT_EQ(f.config.get(Settings::mcpServers).size(), 1);
    // The token's value is kept in the secret store, under a key made of the server's name and the
    // variable's.
    EXPECT_EQ(f.secrets.items.value("mcp_env.ghost.GITHUB_TOKEN"), "ghp_x");
    // The failure to start arrives later, so the pane is polled for up to five seconds;
    // showsText() runs the event loop on every try.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return showsText(&pane, "Erro: Servidor MCP 'orv-no-such-mcp-server' não encontrado");
    }, 5000));
    // The trash button used to delete at once; it asks first, and "Cancelar" keeps the server.
    const auto trash = [&] {
        for (QPushButton *b : pane.findChildren<QPushButton *>())
            if (b->accessibleName() == "Excluir" && b->isVisible())
                return b;
        // The cast gives both return statements one type; a bare nullptr would make the lambda's
        // return type ambiguous.
        return static_cast<QPushButton *>(nullptr);
    };
    // Waits for the confirmation, checks that it names the server, and clicks the button whose
    // text is `choice`. It returns nothing because ASSERT_TRUE needs a void function, and a failed
    // assertion leaves just this lambda.
    const auto answer = [&](const QString &choice) {
        QMessageBox *box = nullptr;
        // The box is looked for after click() has returned, so the pane must open it without
        // blocking; with exec() the test would never get here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = pane.findChild<QMessageBox *>("mcpDeleteConfirmation")); }, 2000));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text().contains("“ghost”"));
        for (QAbstractButton *b : box->buttons())
            if (b->text() == choice)
                b->click();
        // Deletes the answered box now if it was handed to deleteLater(). Otherwise the next call
        // could find the old box again and click on that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ASSERT_TRUE(trash());
    trash()->click();
    answer("Cancelar");
    EXPECT_EQ(f.config.get(Settings::mcpServers).size(), 1);
    trash()->click();
    answer("Excluir");
    EXPECT_TRUE(f.config.get(Settings::mcpServers).isEmpty());
    EXPECT_TRUE(f.secrets.items.isEmpty()) << "the deleted server's secret goes too";

    // An entry with a name and a command but nothing else counts as unreadable here.
    const QString broken = R"([{"name":"a","command":"node"}])";
    // Stores the raw text past the typed setter, and the open pane has to notice the change by
    // itself.
    f.config.setText(Settings::mcpServers.key, broken);
    EXPECT_FALSE(pane.problemText().isEmpty());
    EXPECT_FALSE(buttonNamed(&pane, "Adicionar")->isEnabled());
    // Calls the method directly, since the disabled button alone wouldn't prove that the list is
    // protected. The stored text must stay the same to the letter.
    pane.addServer({"b", "node", {}, {}, true});
    EXPECT_EQ(f.persistence.getConfig("mcpServers"), broken);
}

TEST(MCPServerFormView, SaveNeedsANameAndACommandAndNamesIgnoredPairs)
{
    // Empty until the form calls back, which tells a refused save from an accepted one.
    std::optional<MCPServerConfig> saved;
    MCPServerFormView form(std::nullopt, {}, [&](const MCPServerConfig &c) { saved = c; });
    EXPECT_FALSE(form.saveButton()->isEnabled());
    const auto edits = form.findChildren<QLineEdit *>();
    // The fields are addressed by position below: name, command, arguments, environment. A field
    // added or moved in the form shifts these indexes.
    ASSERT_EQ(edits.size(), 4);
    edits.at(0)->setText("srv");
    edits.at(1)->setText("node");
    // The quotes hold the space inside one argument, so this makes two arguments and not three.
    edits.at(2)->setText("\"/a b/c.js\" --flag");
    edits.at(3)->setText("A=1,oops");
    ASSERT_TRUE(form.saveButton()->isEnabled());
    // The first click reports the pair without "=" and saves nothing; a second click on the
    // unchanged form accepts the loss and saves the rest.
    form.saveButton()->click();
    EXPECT_FALSE(saved) << "an ignored pair is named first";
    EXPECT_TRUE(form.problemText().contains("oops"));
    form.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->args, QStringList({"/a b/c.js", "--flag"}));
    EXPECT_EQ(saved->env, (QMap<QString, QString>{{"A", "1"}}));
}
