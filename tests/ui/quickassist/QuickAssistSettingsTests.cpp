// The Quick Assist pane: what loading writes (nothing), what each control writes, the
// pause before typed text is stored, the model menu, the hot-key warnings, the usage and
// quality figures. Offscreen, over a configuration and stores in a temporary folder.
#include "ai/ProviderAvailability.h"
#include "app/HotKeyManager.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/QuickAssistSettings.h"
#include "config/StoreWriter.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistTypes.h"
#include "support/InMemorySecretStore.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"
#include "ui/settings/AccessibilityRepairCard.h"
#include "ui/quickassist/QuickAssistSettingsLogic.h"
#include "ui/quickassist/QuickAssistSettingsSheets.h"
#include "ui/quickassist/QuickAssistSettingsView.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/ShortcutRecorderView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace quick_assist_settings_tests {

namespace Logic = QuickAssistSettingsLogic;

// Hides the display server from code that runs while this object lives, and gives the environment
// back afterwards. Pane declares it before its HotKeyManager, so the variables are gone when the
// manager is constructed and come back after it is destroyed.
class NoDisplay {
public:
    NoDisplay() : m_display(qgetenv("DISPLAY")), m_wayland(qgetenv("WAYLAND_DISPLAY"))
    {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
    ~NoDisplay()
    {
        // An empty saved value means there is nothing to restore: qgetenv() gives an empty array
        // for an unset variable, and putting that back would leave the variable set to an empty
        // string.
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display);
        if (!m_wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", m_wayland);
    }

private:
    QByteArray m_display, m_wayland;
};

// A provider check with its answer fixed by the test. Nothing is probed: hasChecked() is true from
// the start, so the models a test puts in the map are what the pane gets.
class FixedAvailability : public ProviderAvailability {
public:
    QMap<ProviderType, QStringList> models;
    void refresh(ConfigStore &, std::function<void()> done) override
    {
        if (done)
            done();
    }
    bool hasChecked() const override { return true; }
    QList<ProviderType> availableProviders() const override { return models.keys(); }
    std::optional<ProviderType> bestAvailableProvider() const override { return std::nullopt; }
    QStringList availableModels(ProviderType p) const override { return models.value(p); }
    bool modelsAreFallback(ProviderType) const override { return false; }
};

// Everything the settings pane works on. Members are built in the order declared and destroyed in
// reverse, so the folder and the writer come before the stores that use them, and secrets before
// config.
struct Pane {
    QTemporaryDir dir;
    NoDisplay noDisplay;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    QuickAssistProfileStore profiles{dir.path(), writer};
    // The predicate looks the setting up when it is called, so the pane's check box can change the
    // answer after the store is built.
    QuickAssistMetricsStore metrics{dir.path(), writer, [this] { return config.get(Settings::quickAssistMetricsEnabled); }};
    QuickAssistOutcomeStore outcomes{dir.path(), writer};
    FixedAvailability availability;
    HotKeyManager hotKeys;
    test::ManualTimerSource timers;
    bool trusted = true;
    int enableCalls = 0;

    // Builds the pane over this fixture's own stores. The lambdas hold a pointer to the fixture
    // and read trusted at each call, so a test can flip it while the pane is open. The view must
    // be destroyed before the Pane, which tests get by declaring the view after it.
    std::unique_ptr<QuickAssistSettingsView> make()
    {
        auto view = std::make_unique<QuickAssistSettingsView>(QuickAssistSettingsView::Environment{
            config, profiles, metrics, outcomes, &availability, &hotKeys, [this] { return trusted; },
            [this] { ++enableCalls; }, [] { return true; }, &writer, &timers});
        view->resize(700, 900);
        // A widget that was never shown gets no hide event, so the test that hides the pane
        // depends on this.
        view->show();
        return view;
    }
    template <typename W>
    W *find(QWidget &root, const QString &name)
    {
        // Looks through all descendants by object name. A miss is recorded as a failure, yet the
        // null pointer is still returned: ASSERT_NE cannot be used in a function that returns a
        // value.
        W *w = root.findChild<W *>(name);
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }
};

void settle()
{
    // processEvents() leaves widgets given to deleteLater() alive when no event loop runs, and
    // findChildren() would still list them. Their deletion is therefore delivered by hand first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(QuickAssistSettingsPane, ShowsEightCardsAndLoadingWritesNothing)
{
    Pane p;
    // Seeded before the spies exist, so these three writes are not counted below.
    p.config.setText("quickAssistProvider", u"gemini"_s);
    p.config.setText("quickAssistModel", u"gemini-2.5-pro"_s);
    p.config.setText("quickAssistKeyCode", u"12"_s);
    QSignalSpy configWrites(&p.config, &ConfigStore::changed);
    QSignalSpy profileWrites(&p.profiles, &QuickAssistProfileStore::changed);
    auto view = p.make();
    view->load();
    settle();

    QStringList titles;
    for (SettingsSection *s : view->findChildren<SettingsSection *>())
        titles.append(s->title());
    EXPECT_EQ(titles, (QStringList{u"Atalho e permissões"_s, u"Modelo"_s, u"Comportamento"_s, u"Estilo de escrita"_s,
                                   u"Prompts das ações"_s, u"Suas ações"_s, u"Sugestões depois do resultado"_s,
                                   u"Qualidade das sugestões"_s}));
    EXPECT_EQ(configWrites.size(), 0);
    EXPECT_EQ(profileWrites.size(), 0);
    // Filling the provider menu must not act like a choice by the user, which would clear the
    // stored model.
    EXPECT_EQ(p.config.text("quickAssistModel"), u"gemini-2.5-pro"_s);
    EXPECT_EQ(view->values().provider, ProviderType::gemini);
    EXPECT_EQ(view->values().keyCode, 12);
    auto *recorder = p.find<ShortcutRecorderView>(*view, u"quickAssistRecorder"_s);
    EXPECT_EQ(recorder->keyCode(), 12);
    EXPECT_EQ(recorder->modifiers(), 0x180000);
    // The prompt editor starts on "Melhorar" with its built-in text, and nothing is custom.
    EXPECT_EQ(p.find<QComboBox>(*view, u"quickAssistPromptAction"_s)->currentText(), u"Melhorar"_s);
    EXPECT_EQ(p.find<QPlainTextEdit>(*view, u"quickAssistPromptEditor"_s)->toPlainText(),
              instruction(QuickAssistAction::improve));
    EXPECT_TRUE(p.find<QPushButton>(*view, u"quickAssistPromptReset"_s)->isHidden());
    EXPECT_FALSE(QFile::exists(p.profiles.filePath()));
}

// The manual timers move only through advance(), so typing can take any real time without reaching
// the pause.
TEST(QuickAssistSettingsPane, TypedTextIsStoredOnceAfterThePauseAndOnHide)
{
    Pane p;
    auto view = p.make();
    QSignalSpy profileWrites(&p.profiles, &QuickAssistProfileStore::changed);
    auto *style = p.find<QPlainTextEdit>(*view, u"quickAssistPersonalStyle"_s);
    style->setFocus();
    // Fourteen key presses, each an edit of its own, must end in a single write to the store.
    QTest::keyClicks(style, u"curto e direto"_s);
    EXPECT_EQ(profileWrites.size(), 0); // still typing
    EXPECT_TRUE(p.profiles.personalStyle().isEmpty());
    p.timers.advance(std::chrono::milliseconds(QuickAssistSettingsView::typingPauseMs()));
    EXPECT_EQ(profileWrites.size(), 1);
    EXPECT_EQ(p.profiles.personalStyle(), u"curto e direto"_s);

    // A pending edit is not lost when the pane goes away before the pause.
    auto *prompt = p.find<QPlainTextEdit>(*view, u"quickAssistPromptEditor"_s);
    // No time is advanced after this edit, so hiding the pane is what stores it.
    prompt->setPlainText(u"Reescreva em tom de conversa."_s);
    view->hide();
    EXPECT_EQ(p.profiles.resolvedInstruction(QuickAssistAction::improve), u"Reescreva em tom de conversa."_s);
    EXPECT_TRUE(p.profiles.hasCustomInstruction(QuickAssistAction::improve));
    // The store already answers with the new text; the file is produced through the writer, which
    // has to be flushed before the disk is checked.
    p.writer.flush();
    EXPECT_TRUE(QFile::exists(p.profiles.filePath()));
}

TEST(QuickAssistSettingsPane, ControlsWriteTheirKeysAndAChosenProviderResetsTheModel)
{
    Pane p;
    p.config.setText("quickAssistModel", u"gemini-2.5-pro"_s);
    p.availability.models[ProviderType::openAI] = {u"gpt-4.1"_s, u"gpt-4o"_s};
    auto view = p.make();
    auto *provider = p.find<QComboBox>(*view, u"quickAssistProvider"_s);
    provider->setCurrentIndex(provider->findText(u"OpenAI"_s));
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices by the user. The
    // test emits it by hand so the pane treats the change as a real choice; the other menus below
    // do the same.
    Q_EMIT provider->activated(provider->currentIndex());
    EXPECT_EQ(p.config.text("quickAssistProvider"), u"openAI"_s);
    // An empty model name stands for the automatic choice; a model of the old provider must not be
    // carried over to the new one.
    EXPECT_EQ(p.config.text("quickAssistModel"), QString());
    auto *model = p.find<QComboBox>(*view, u"quickAssistModel"_s);
    EXPECT_EQ(model->itemText(0), u"Automático (gpt-4.1)"_s);
    // The automatic entry plus the two models the fake provider check lists.
    EXPECT_EQ(model->count(), 3);

    auto *action = p.find<QComboBox>(*view, u"quickAssistDefaultAction"_s);
    action->setCurrentIndex(0);
    Q_EMIT action->activated(0);
    EXPECT_EQ(p.config.text("quickAssistDefaultAction"), u"none"_s);
    auto *context = p.find<QComboBox>(*view, u"quickAssistContextChars"_s);
    context->setCurrentIndex(0);
    Q_EMIT context->activated(0);
    EXPECT_EQ(p.config.text("quickAssistContextChars"), u"0"_s);
    // click() goes through the whole user path, so no signal has to be emitted here. The box
    // starts clear, and one click both stores the setting and reveals the summary.
    p.find<QCheckBox>(*view, u"quickAssistMetricsEnabled"_s)->click();
    EXPECT_EQ(p.config.text("quickAssistMetricsEnabled"), u"true"_s);
    EXPECT_FALSE(p.find<QWidget>(*view, u"quickAssistMetricsSummary"_s)->isHidden());
}

TEST(QuickAssistSettingsPane, RecordingTheDropDownsCombinationStoresItAndWarns)
{
    Pane p;
    // The pane's recorder will later be given exactly this combination, 50 with Control. The order
    // of the three registrations matters too, since bindings()[1] below has to be the Quick Assist
    // one.
    p.hotKeys.registerBinding(u"dropDown"_s, 50, HotKeyManager::kControl, true, {});
    p.hotKeys.registerBinding(u"quickAssist"_s, 40, 0x180000, true, {});
    p.hotKeys.registerBinding(u"screenOCR"_s, 31, 0x140000, false, {});
    auto view = p.make();
    auto *conflict = p.find<QLabel>(*view, u"quickAssistConflict"_s);
    EXPECT_TRUE(conflict->isHidden());
    Q_EMIT p.find<ShortcutRecorderView>(*view, u"quickAssistRecorder"_s)->changed(50, HotKeyManager::kControl);
    EXPECT_EQ(p.config.text("quickAssistKeyCode"), u"50"_s);
    // The manager's binding is changed along with the stored setting, so the new combination needs
    // no restart.
    EXPECT_EQ(p.hotKeys.bindings()[1].keyCode, 50);
    EXPECT_FALSE(conflict->isHidden());
    EXPECT_EQ(conflict->text(), Logic::kQuickAssistConflict);
    // The OCR binding is off: sharing its combination is no conflict.
    Q_EMIT p.find<ShortcutRecorderView>(*view, u"quickAssistRecorder"_s)->changed(31, 0x140000);
    EXPECT_TRUE(conflict->isHidden());
}

TEST(QuickAssistSettingsPane, RepairCardTurnsAccessibilityOnAndGoesOnceTrusted)
{
    Pane p;
    p.trusted = false;
    auto view = p.make();
    auto *card = p.find<AccessibilityRepairCard>(*view, u"accessibilityRepairCard"_s);
    EXPECT_TRUE(card->isVisibleTo(view.get()));
    QPushButton *enable = nullptr;
    for (QPushButton *b : card->findChildren<QPushButton *>()) {
        EXPECT_NE(b->text(), u"Abrir Ajustes"_s);
        if (b->text() == u"Registrar esta versão"_s)
            enable = b;
    }
    ASSERT_NE(enable, nullptr);
    enable->click();
    EXPECT_EQ(p.enableCalls, 1);
    EXPECT_TRUE(card->isVisibleTo(view.get())); // still not trusted
    p.trusted = true;
    // The click also checks the grant again. The first one found it still missing and left the
    // card, this one finds it present and removes it.
    enable->click();
    EXPECT_FALSE(card->isVisibleTo(view.get()));
}

TEST(QuickAssistSettingsPane, QualityRowsDeleteOneExampleOrAllAfterConfirming)
{
    Pane p;
    // One good and one bad grade give 1 / 2, the 50% looked for below.
    p.outcomes.record(QuickAssistSuggestionGrade::good, u"Corrigir"_s, u"Slack"_s, u"oi"_s, u"Oi."_s, std::nullopt);
    p.outcomes.record(QuickAssistSuggestionGrade::bad, u"Melhorar"_s, u"Mail"_s, u"texto"_s, u"Texto."_s, std::nullopt);
    auto view = p.make();
    const auto labels = [&] {
        QStringList texts;
        for (QLabel *l : view->findChildren<QLabel *>())
            if (l->isVisibleTo(view.get()))
                texts.append(l->text());
        return texts;
    };
    settle();
    EXPECT_TRUE(labels().contains(u"50%"_s));
    auto *clear = p.find<QPushButton>(*view, u"quickAssistClearOutcomes"_s);
    clear->click();
    // The confirmation is still open after click() has returned, so the test can answer it. The
    // cast gives null for any other kind of sheet.
    auto *alert = qobject_cast<QMessageBox *>(view->openSheet());
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton *b : alert->buttons())
        if (b->text() == u"Apagar"_s)
            b->click();
    settle();
    EXPECT_TRUE(p.outcomes.examples().isEmpty());
    EXPECT_TRUE(labels().contains(
        u"Ainda não há gestos classificados. Use o painel e envie, substitua ou marque como não útil."_s));
}

TEST(QuickAssistSettingsSheets, ProfileEditorFillsTheNameOfAKnownAppAndNeedsGuidance)
{
    std::optional<QuickAssistAppProfile> saved;
    QuickAssistAppProfileEditor editor({}, [&](const QuickAssistAppProfile &p) { saved = p; });
    editor.show();
    EXPECT_EQ(editor.title(), u"Perfil de aplicativo"_s);
    EXPECT_FALSE(editor.bundleField()->isHidden());
    const int slack = editor.appMenu()->findText(u"Slack"_s);
    editor.appMenu()->setCurrentIndex(slack);
    Q_EMIT editor.appMenu()->activated(slack);
    EXPECT_EQ(editor.displayNameField()->text(), u"Slack"_s);
    // For a listed app the identifier comes from the menu, so there is nothing to type and the
    // field goes away.
    EXPECT_TRUE(editor.bundleField()->isHidden());
    EXPECT_EQ(editor.title(), u"Editar perfil"_s);
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // White space alone does not count as guidance: the text is not empty, yet saving stays
    // disabled.
    editor.guidanceEditor()->setPlainText(u" \n "_s);
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    editor.guidanceEditor()->setPlainText(u"curto e informal"_s);
    editor.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->bundleID, u"com.tinyspeck.slackmacgap"_s);
}

TEST(QuickAssistSettingsSheets, CustomActionBundleListDropsEmptyLinesAndSpaces)
{
    std::optional<QuickAssistCustomAction> saved;
    QuickAssistCustomActionEditor editor(QuickAssistCustomAction{}, true,
                                         [&](const QuickAssistCustomAction &a) { saved = a; });
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // setText() emits textChanged() but not textEdited(), so the signal of a real edit follows by
    // hand.
    editor.nameField()->setText(u"Para o CEO"_s);
    Q_EMIT editor.nameField()->textEdited(u"Para o CEO"_s);
    EXPECT_FALSE(editor.saveButton()->isEnabled()); // no objective yet
    editor.objectiveEditor()->setPlainText(u"Resuma para o CEO."_s);
    // Four lines after splitting: an identifier, an empty line, an identifier with a space and a
    // tab before it and spaces after, and an empty last line. Two entries remain, both trimmed.
    editor.bundlesEditor()->setPlainText(u"com.slack\n\n \torg.gnome.Evolution  \n"_s);
    editor.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->appBundleIDs, (QStringList{u"com.slack"_s, u"org.gnome.Evolution"_s}));
}

TEST(QuickAssistSettingsLogic, FiguresRoundHalvesAwayFromZeroAndShowDashesWithoutData)
{
    EXPECT_EQ(Logic::percent(std::nullopt), u"—"_s);
    // 0.125 is exact in binary, so 12.5 is a true half and goes up to 13; rounding halves to even
    // would give 12.
    EXPECT_EQ(Logic::percent(0.125), u"13%"_s);
    EXPECT_EQ(Logic::percent(2.0 / 3.0), u"67%"_s);
    QuickAssistMetrics m;
    // With no sessions there is nothing to divide by, so a dash is shown rather than 0%.
    EXPECT_EQ(Logic::usageFigures(m).value(1).value, u"—"_s);
    EXPECT_FALSE(Logic::averageTimeLine(m));
    m.sessionsWithRequest = 1;
    m.sessionsWithResultUsed = 1;
    // Two undos over one session give 200%: the figure is not capped at 100%.
    m.undos = 2;
    // 5 seconds over 2 samples is 2.5, which rounds up to 3 s.
    m.secondsToUsefulResult = 5;
    m.usefulResultSamples = 2;
    const QList<Logic::Figure> usage = Logic::usageFigures(m);
    EXPECT_EQ(usage.value(0).value, u"1"_s);
    EXPECT_EQ(usage.value(1).value, u"100%"_s);
    EXPECT_EQ(usage.value(3).value, u"200%"_s);
    EXPECT_EQ(Logic::averageTimeLine(m), u"Tempo médio até usar o resultado: 3 s"_s);
}

TEST(QuickAssistSettingsLogic, AutomaticModelFollowsTheDefaultProvider)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    test::InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    EXPECT_EQ(Logic::effectiveProvider(config, std::nullopt), ProviderType::ollama);
    EXPECT_EQ(Logic::automaticModelName(config, ProviderType::ollama), u"qwen2.5-coder:7b"_s);
    // A stored empty name is kept as it is; the built-in model does not take its place.
    config.setText("ollamaModel", QString());
    EXPECT_EQ(Logic::automaticModelName(config, ProviderType::ollama), QString()); // "Automático ()"
    config.setText("defaultProvider", u"gemini"_s);
    EXPECT_EQ(Logic::effectiveProvider(config, std::nullopt), ProviderType::gemini);
    EXPECT_EQ(Logic::automaticModelName(config, ProviderType::gemini), u"gemini-2.5-flash"_s);
    // Without available models the whole catalogue is offered.
    EXPECT_EQ(Logic::modelItems(nullptr, ProviderType::gemini).size(), 3);
}

} // namespace quick_assist_settings_tests
