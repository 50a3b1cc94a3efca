// The shortcut recorder's rules and control, and the shortcuts guide, offscreen.
#include "app/HotKeyManager.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "ui/settings/ShortcutRecorderLogic.h"
#include "ui/settings/ShortcutRecorderView.h"
#include "ui/settings/ShortcutsGuideView.h"
#include "ui/settings/ShortcutsSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;

namespace shortcuts_tests {

using Outcome = ShortcutRecorderLogic::Outcome;
// The names cross over from Qt's: the cases below pair kCmd with Qt's ControlModifier and the text
// "Ctrl", and kCtl with MetaModifier and "Meta".
constexpr quint64 kCmd = HotKeyManager::kCommand, kShift = HotKeyManager::kShift,
                  kCtl = HotKeyManager::kControl, kOpt = HotKeyManager::kOption;

TEST(ShortcutRecorderLogic, RecordsOnlyWithControlOptionOrCommand)
{
    ShortcutRecorderLogic logic(50, kCtl);
    // The combination is a valid one, so only the missing click() can be the reason it is passed
    // over.
    EXPECT_EQ(logic.handle(40, kCmd), Outcome::passedOver); // not recording yet
    logic.click();
    EXPECT_EQ(logic.face(), QStringLiteral("Pressione o atalho…"));
    // Shift by itself does not qualify. The refusal leaves recording on, which is why the valid
    // combination further down is taken without a second click.
    EXPECT_EQ(logic.handle(40, kShift), Outcome::warned);
    EXPECT_EQ(logic.warning(), ShortcutRecorderLogic::kModifierWarning);
    EXPECT_EQ(logic.handle(std::nullopt, kCmd), Outcome::passedOver); // a modifier alone
    EXPECT_TRUE(logic.isRecording());
    // Caps lock (0x10000) and any other bit are dropped.
    EXPECT_EQ(logic.handle(40, kOpt | kCmd | 0x10000 | 0x800000), Outcome::recorded);
    EXPECT_FALSE(logic.isRecording());
    EXPECT_FALSE(logic.warning());
    EXPECT_EQ(logic.keyCode(), 40);
    // An exact match proves the two extra bits were masked out. The constants are unsigned, hence
    // the cast.
    EXPECT_EQ(logic.modifiers(), qint64(kOpt | kCmd));
    // The text puts Ctrl before Alt whatever the order of the flags, and key code 40 reads as K.
    EXPECT_EQ(logic.face(), QStringLiteral("Ctrl+Alt+K"));
}

TEST(ShortcutRecorderLogic, EscapeAndASecondClickChangeNothingAndKeepTheWarning)
{
    ShortcutRecorderLogic logic(50, kCtl);
    logic.click();
    // Key code 0 without modifiers is refused and leaves the warning that has to outlive the
    // Escape on the next line.
    logic.handle(0, 0);
    // Escape comes with kCmd, which would make another key recordable, so this shows that Escape
    // is tested before the modifiers are.
    EXPECT_EQ(logic.handle(ShortcutRecorderLogic::kEscapeKeyCode, kCmd), Outcome::stopped);
    EXPECT_EQ(logic.keyCode(), 50);
    EXPECT_EQ(logic.modifiers(), qint64(kCtl));
    EXPECT_TRUE(logic.warning()); // stays until recording starts again
    // This click starts recording and clears the warning; the one after it stops recording with
    // key code 50 still in place.
    logic.click();
    EXPECT_FALSE(logic.warning());
    logic.click();
    EXPECT_FALSE(logic.isRecording());
    EXPECT_EQ(logic.keyCode(), 50);
}

TEST(ShortcutRecorderView, TakesEveryKeyWhileRecordingAndReportsTheCombination)
{
    // A separate window with its own text field. Keys are sent straight to it, so the recorder
    // must catch them without having them addressed to it.
    QLineEdit elsewhere;
    elsewhere.show();
    ShortcutRecorderView recorder(50, qint64(kCtl));
    // A child of a hidden window always reports isVisible() as false, so the recorder has to be
    // shown for the later check on the warning label to mean anything.
    recorder.show();
    QSignalSpy changed(&recorder, &ShortcutRecorderView::changed);
    EXPECT_EQ(recorder.button()->text(), QStringLiteral("Meta+`"));
    QTest::mouseClick(recorder.button(), Qt::LeftButton);
    ASSERT_TRUE(recorder.isRecording());
    // Shift+A is refused as a shortcut yet still swallowed: the field stays empty while the
    // warning appears.
    QTest::keyClick(&elsewhere, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_TRUE(elsewhere.text().isEmpty()); // the key went to the recorder, not the field
    EXPECT_EQ(recorder.warningLabel()->text(), ShortcutRecorderLogic::kModifierWarning);
    QTest::keyClick(&elsewhere, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // Exactly one signal means the refused Shift+A reported nothing. The assertion also guards the
    // indexing of changed[0], whose arguments are the key code and then the modifiers.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toLongLong(), 40);
    EXPECT_EQ(changed[0][1].toLongLong(), qint64(kCmd | kOpt));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.warningLabel()->isVisible());
    QTest::keyClick(&elsewhere, Qt::Key_A);
    EXPECT_EQ(elsewhere.text(), QStringLiteral("a")); // keys reach the application again

    // Hiding the control while it records stops it.
    QTest::mouseClick(recorder.button(), Qt::LeftButton);
    // Without this stop, a hidden recorder would go on taking keys from the rest of the
    // application. The "b" arriving after the earlier "a" shows that it lets go.
    recorder.hide();
    EXPECT_FALSE(recorder.isRecording());
    QTest::keyClick(&elsewhere, Qt::Key_B);
    EXPECT_EQ(elsewhere.text(), QStringLiteral("ab"));
}

TEST(ShortcutsPane, StoresTheRecordedDropDownCombination)
{
    // Locals are destroyed in reverse order, so the pane goes before the config and persistence it
    // is built on, and the directory goes last.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    test::InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    ShortcutsSettingsView pane(config, nullptr);
    pane.show();
    QTest::mouseClick(pane.recorder()->button(), Qt::LeftButton);
    // F5 is key code 96 and Meta is stored as kCtl. Both values can be read from the config
    // straight after the key, with no separate save step.
    QTest::keyClick(pane.recorder()->button(), Qt::Key_F5, Qt::MetaModifier);
    EXPECT_EQ(config.get(Settings::hotKeyCode), 96);
    EXPECT_EQ(config.get(Settings::hotKeyModifiers), qint64(kCtl));
    EXPECT_TRUE(pane.findChild<ShortcutsGuideView *>());
}

TEST(ShortcutsGuide, ListsEverySectionInOrderWithAlternateShading)
{
    const auto &sections = ShortcutsGuideView::shortcutSections();
    QStringList titles;
    int rows = 0;
    for (const auto &s : sections) {
        titles.append(s.title);
        rows += int(s.rows.size());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Abas"), QStringLiteral("Painéis"), QStringLiteral("Foco & Edição"),
                                   QStringLiteral("Fonte"), QStringLiteral("App")}));
    EXPECT_EQ(rows, 26);
    // The feature section is held apart from the five shortcut sections, so its 16 rows are not
    // part of the 26. Together they make the six frames expected below.
    EXPECT_EQ(ShortcutsGuideView::featureSection().rows.size(), 16);

    ShortcutsGuideView guide;
    guide.resize(600, 1600);
    guide.show();
    const auto frames = guide.findChildren<QWidget *>(QStringLiteral("guideSection"));
    ASSERT_EQ(frames.size(), 6);
    for (QWidget *frame : frames) {
        // Shading restarts in each section: row 0 is plain, row 1 shaded. The object names must
        // match those the guide sets, because findChildren returns an empty list for an unknown
        // name and the loop would then check nothing.
        const auto shown = frame->findChildren<QWidget *>(QStringLiteral("guideRow"));
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i]->property("shaded").toBool(), i % 2 == 1);
    }
    // A long feature description wraps instead of being cut.
    for (QLabel *label : guide.findChildren<QLabel *>(QStringLiteral("guideDescription")))
        EXPECT_TRUE(label->wordWrap());
}

TEST(ShortcutsGuide, KeysReadAsThisKeyboardTypesThem)
{
    // Each pair is the guide's own text and what is shown. Modifier symbols become names joined by
    // "+", with Ctrl first even when ⌥ is written before ⌘. An arrow becomes a word after
    // modifiers, but "↑ / ↓" and other texts without modifiers stay as they are.
    const std::pair<const char *, const char *> cases[] = {
        {"⌘ T", "Ctrl+T"},           {"⌘ ⇧ E", "Ctrl+Shift+E"}, {"⌘ 1–9", "Ctrl+1–9"},
        {"⌥ ⌘ →", "Ctrl+Alt+Right"}, {"⌘ ,", "Ctrl+,"},         {"⏎ (Return)", "⏎ (Return)"},
        {"↑ / ↓", "↑ / ↓"},          {"Esc", "Esc"},            {"! / >", "! / >"}};
    for (const auto &[keys, shown] : cases)
        EXPECT_EQ(ShortcutsGuideView::nativeKeys(QString::fromUtf8(keys)), QString::fromUtf8(shown)) << keys;
}

} // namespace shortcuts_tests
