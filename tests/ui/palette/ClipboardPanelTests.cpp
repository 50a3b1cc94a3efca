// The clipboard panel: its rules without a window (previews, meta line, transforms,
// copying and saving), and the panel offscreen as a person sees and uses it.
#include "ui/palette/ClipboardPanelView.h"

#include "config/ClipboardSettings.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/SnippetStore.h"

#include "support/EventDrain.h"
#include "support/SettingPins.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Checks the panel's rules directly on ClipboardPanelLogic, then works a ClipboardPanelView
// offscreen with clicks and keys. Both run over a PanelWorld, which joins real history and snippet
// stores to the application's clipboard and to settings in a temporary folder. Effects are read
// back from where they land: the clipboard, the stores, the settings on disk and the widgets.
// Recording has to be switched on before the history takes anything, which one test does through
// the setting and another through the panel's notice. This single time is shared by the captured
// entries, so their order cannot rest on the clock.
const QDateTime kNow = QDateTime::currentDateTimeUtc();

// The members depend on those above them: the snippet store takes the clipboard store, and
// services refers to all of them. The lambda in services captures this, so a PanelWorld has to
// stay where it was built; a copy would still read the first one's workspace.
struct PanelWorld {
    SettingsWorld settings;
    ClipboardHistoryStore clipboard{settings.tmp.filePath(u"clipboard-history.json"_s),
                                    ClipboardHistoryStore::Services{settings.config, settings.writer,
                                                                    QGuiApplication::clipboard()}};
    SnippetStore snippets{settings.tmp.filePath(u"snippets.json"_s), settings.writer, clipboard};
    // Looked up through the lambda when it is needed, so a test can set it after the world is
    // built.
    std::optional<QUuid> workspace;
    ClipboardPanelLogic::Services services{clipboard, snippets, settings.config, [this] { return workspace; }};
};

TEST(ClipboardPanelRules, PreviewsCutAtTheirLimitsAndTheMetaLineShowsTimeAndSource)
{
    using L = ClipboardPanelLogic;
    // The limit itself is not cut: 120 characters pass unchanged, while 121 become 120 and an
    // ellipsis. Snippets follow the same rule at 100.
    EXPECT_EQ(L::historyPreview(QString(120, u'a')), QString(120, u'a'));
    EXPECT_EQ(L::historyPreview(QString(121, u'a')), QString(120, u'a') + QChar(0x2026));
    EXPECT_EQ(L::snippetPreview(QString(100, u'b')), QString(100, u'b'));
    EXPECT_EQ(L::snippetPreview(QString(101, u'b')), QString(100, u'b') + QChar(0x2026));
    // Each line break becomes one space, runs of spaces are kept, and then the ends are trimmed,
    // so the two breaks between the words leave two spaces.
    EXPECT_EQ(L::historyPreview(u" one\n\ntwo \n"_s), u"one  two"_s);
    EXPECT_EQ(L::snippetPreview(u"body \n"_s), u"body  "_s) << "a snippet preview is not trimmed";

    // The entry is a day old, yet the meta line is expected to hold the time alone, without a
    // date.
    ClipboardEntry entry{QUuid::createUuid(), u"x"_s, std::nullopt, kNow.addDays(-1), false, std::nullopt};
    const QString time = entry.copiedAt.toLocalTime().time().toString(u"HH:mm"_s); // 24 hours in any locale
    EXPECT_EQ(L::metaLine(entry), time);
    entry.sourceApp = u"org.gnome.TextEditor"_s;
    EXPECT_EQ(L::metaLine(entry), time + u" · org.gnome.TextEditor"_s);
}

TEST(ClipboardPanelRules, TransformsApplyToTheChosenTextAndTheResultIsCopiedUnrecorded)
{
    PanelWorld world;
    // Recording is really on here, so the empty history further down shows that the panel's own
    // copy is skipped, not that nothing was listening.
    world.settings.config.set(Settings::clipboardHistoryEnabled, true);
    world.clipboard.startIfEnabled();
    ClipboardPanelLogic logic(world.services);
    logic.choose(u"a\n- b\n\n* c"_s);
    // The plain line gains "- ", while the lines that already start with "-" or "*" and the blank
    // line stay as they are.
    logic.applyTransform(u"Lista Markdown"_s);
    EXPECT_EQ(logic.shownText(), u"- a\n- b\n\n* c"_s);
    EXPECT_EQ(logic.transformLabel(), u"Lista Markdown"_s);
    logic.applyTransform(u"Limpar"_s); // from the chosen text, not from the list
    // Had the transform worked on the list shown before it, the first line would read "- a".
    EXPECT_EQ(logic.shownText(), u"a\n- b\n\n* c"_s);
    logic.copyResult();
    // Makes the store look at the clipboard now instead of leaving the test to wait for its next
    // turn.
    world.clipboard.poll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"a\n- b\n\n* c"_s);
    EXPECT_TRUE(world.clipboard.entries().isEmpty());
    // Going back to the original also clears the label, which is empty whenever no transform is
    // applied.
    logic.showOriginal();
    EXPECT_FALSE(logic.transformLabel());

    logic.choose(u"{\"b\":1,\"a\":[true]}"_s);
    logic.applyTransform(u"Formatar JSON"_s);
    EXPECT_TRUE(logic.shownText().startsWith(u"{\n"_s));
    // The keys come out sorted: "a" is second in the input and first in the result.
    EXPECT_LT(logic.shownText().indexOf(u"\"a\""_s), logic.shownText().indexOf(u"\"b\""_s));
    logic.choose(u"not json"_s);
    // Text that does not parse is not an exception or an empty result; the error takes the place
    // of the shown text.
    logic.applyTransform(u"Formatar JSON"_s);
    EXPECT_TRUE(logic.shownText().startsWith(u"JSON inválido: "_s));
}

TEST(ClipboardPanelRules, SavingASnippetTitlesItAndEmptiesTheTitleField)
{
    PanelWorld world;
    // Set after the world was built; the saved snippet must still carry it.
    world.workspace = QUuid::createUuid();
    ClipboardPanelLogic logic(world.services);
    // 54 characters, of which the two spaces at each end are trimmed before the title is cut,
    // leaving 40 of the 50 letters and no ellipsis.
    logic.choose(u"  " + QString(50, u'z') + u"  "_s);
    // A title of spaces counts as none, so the title is taken from the text.
    logic.setNewSnippetTitle(u"   "_s);
    const auto saved = logic.saveShownAsSnippet();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QString(40, u'z'));
    EXPECT_EQ(saved->workspaceId, world.workspace);
    // Text with nothing but white space is refused, even with a title given, and the store still
    // holds the one snippet saved before.
    logic.choose(u"  \n"_s);
    logic.setNewSnippetTitle(u"kept?"_s);
    EXPECT_FALSE(logic.saveShownAsSnippet());
    EXPECT_EQ(logic.newSnippetTitle(), QString()) << "emptied even when nothing was saved";
    EXPECT_EQ(world.snippets.snippets().size(), 1);
}

// Finds the first button with exactly this text that would be visible whenever root is, or gives
// null. The tests use the null to show that a button is not offered, so a hidden button must not
// count as found.
QPushButton *buttonWithText(QWidget &root, const QString &text)
{
    for (QPushButton *b : root.findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisibleTo(&root))
            return b;
    }
    return nullptr;
}

TEST(ClipboardPanel, TheNoticeTurnsRecordingOnAndRowsShowPickAndDetail)
{
    PanelWorld world;
    bool closed = false;
    ClipboardPanelView panel(world.services, [&] { closed = true; });
    panel.resize(900, 500);
    panel.show();
    auto *body = panel.findChild<QStackedWidget *>();
    ASSERT_TRUE(body);
    // With recording off, the stacked widget opens on the notice instead of the history columns.
    EXPECT_EQ(body->currentWidget()->objectName(), u"clipboardOptIn"_s);
    EXPECT_FALSE(buttonWithText(panel, u"Pausar captura"_s)) << "no pause while recording is off";
    bool retentionShown = false;
    // Searches all labels for the fragment, so the test depends on the stated retention but not on
    // which label holds it.
    for (QLabel *l : panel.findChildren<QLabel *>())
        retentionShown = retentionShown || l->text().contains(u"por 12h"_s);
    EXPECT_TRUE(retentionShown);

    buttonWithText(panel, u"Ligar histórico"_s)->click();
    // Lets the work posted by the click run before the disk, the polling state and the current
    // page are checked.
    drainPostedEvents();
    EXPECT_EQ(world.settings.onDisk("clipboardHistoryEnabled"), u"true"_s);
    EXPECT_TRUE(world.clipboard.isPolling());
    EXPECT_EQ(body->currentWidget()->objectName(), u"clipboardColumns"_s);

    // The same text is captured again after this entry is pinned. The three rows expected below
    // mean that a pinned entry does not absorb a later copy of its text.
    const auto pinned = world.clipboard.capture(u"same"_s, std::nullopt, kNow);
    world.clipboard.togglePin(pinned->id);
    (void)world.clipboard.capture(u"same"_s, u"xterm"_s, kNow);
    (void)world.clipboard.capture(u"Ação"_s, std::nullopt, kNow);
    drainPostedEvents();
    QList<QWidget *> rows = panel.findChildren<QWidget *>(u"clipboardRow"_s);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(panel.findChild<QLabel *>(u"pinnedMark"_s));

    // "acao" finds "Ação", so the search ignores both case and accents. The row count is checked
    // without running events, so the rows must follow the text at once.
    panel.findChild<QLineEdit *>(u"clipboardSearch"_s)->setText(u"acao"_s);
    EXPECT_EQ(panel.findChildren<QWidget *>(u"clipboardRow"_s).size(), 1);
    panel.findChild<QLineEdit *>(u"clipboardSearch"_s)->clear();

    // Fetched again because the search changed the rows, and the pointers from before it may no
    // longer be valid.
    rows = panel.findChildren<QWidget *>(u"clipboardRow"_s);
    QTest::mouseClick(rows.at(1), Qt::LeftButton);
    EXPECT_EQ(panel.logic().selectedText(), u"same"_s);
    EXPECT_EQ(panel.findChild<QPlainTextEdit *>(u"clipboardDetailText"_s)->toPlainText(), u"same"_s);

    buttonWithText(panel, u"Pausar captura"_s)->click();
    drainPostedEvents();
    // The pause reaches the store itself, and the same place now offers the button to resume.
    EXPECT_TRUE(world.clipboard.isPaused());
    EXPECT_TRUE(buttonWithText(panel, u"Retomar captura"_s));

    buttonWithText(panel, u"Trechos salvos"_s)->click();
    EXPECT_FALSE(buttonWithText(panel, u"Retomar captura"_s)) << "no pause in the snippets section";
    EXPECT_EQ(panel.findChild<QPlainTextEdit *>(u"clipboardDetailText"_s)->toPlainText(), u"same"_s)
        << "the chosen text stays across sections";

    // The key goes to the search field, so Escape must close the panel from there too.
    QTest::keyClick(panel.findChild<QLineEdit *>(u"clipboardSearch"_s), Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace orv::test
