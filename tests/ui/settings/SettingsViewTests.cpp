// The settings screen: what it loads when shown and saves when hidden, the API-key
// commits (into the real keyring, then used by the model router against the loopback
// fakes), requests for a pane, and what a person sees and changes on its own panes.
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"
#include "ai/ModelRouter.h"
#include "ai/ProviderSettings.h"
#include "app/AppStateFixture.h"
#include "support/ui/ScreenReaderChecks.h"
#include "app/ContentStores.h"
#include "app/HotKeyManager.h"
#include "config/AgentSettings.h"
#include "config/GeneralSettings.h"
#include "config/IntegrationSettings.h"
#include "config/KeychainStore.h"
#include "config/StoreWriter.h"
#include "config/SettingsOpener.h"
#include "platform/LocalizedStrings.h"
#include "support/EventDrain.h"
#include "support/RecordingTabOperations.h"
#include "support/fakes/GeminiFake.h"
#include "support/fakes/OpenAIFake.h"
#include "terminal/SudoManager.h"
#include "terminal/TerminalSettings.h"
#include "ui/base/Appearance.h"
#include "ui/base/ElidedLabel.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/ApplicationSettingsPages.h"
#include "ui/shell/SettingsTabKind.h"

#include <QCheckBox>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QUuid>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

using KeyField = SettingsViewLogic::CredentialField;

// Widgets added to a shown pane are shown by a queued call.
void settle()
{
    QCoreApplication::processEvents();
    // What the handlers of the first round queued is delivered here.
    QCoreApplication::processEvents();
}

// Settles first, so callers can ask right after a click. The match is on the whole text of a label
// that isn't hidden within `root`; use screenLine() when just the beginning is known.
bool screenShows(QWidget *root, const QString &text)
{
    settle();
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text() == text)
            return true;
    }
    return false;
}

// The visible text of a pane that starts with `prefix`, empty when none.
QString screenLine(QWidget *root, const QString &prefix)
{
    settle();
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (l->isVisibleTo(root) && l->text().startsWith(prefix))
            return l->text();
    }
    // Callers test this with isEmpty() to say that no such line is on screen.
    return {};
}

// Finds a widget by object name and skips hidden ones. nullptr therefore means "not on screen",
// which the tests also use to prove that a row or a feedback line is absent.
template <typename W>
W *screenWidget(QWidget *root, const QString &name)
{
    settle();
    for (W *w : root->findChildren<W *>(name)) {
        if (w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

QPushButton *screenButton(QWidget *root, const QString &text)
{
    settle();
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (b->isVisibleTo(root) && b->text() == text)
            return b;
    }
    return nullptr;
}

// Runs the settings screen over a test application state, with the login switch and the folder
// dialog replaced by members. A test sets `loginEnabled` and `pickedFolder` as the desktop's
// answers and reads `loginCalls` for what the screen asked of it.
class SettingsScreen : public AppStateTest {
protected:

    // The callbacks capture `this` and read the members when called, so a test may change
    // `pickedFolder` after the screen is built. For the same reason a view must not outlive the
    // fixture.
    SettingsView::Services services(AppState &state)
    {
        SettingsView::Services s = settingsViewServices(state, sudo, nullptr, makeApplicationSettingsPages());
        s.launchAtLogin = [this] { return loginEnabled; };
        s.setLaunchAtLogin = [this](bool on) { loginCalls.append(on); };
        s.pickFolder = [this](const QString &, QWidget *) { return pickedFolder; };
        // Paths under the test's home are then shown with a tilde.
        s.homeDirectory = home;
        return s;
    }

    // The screen as the settings tab shows it, on `pane`.
    std::unique_ptr<SettingsView> showScreen(AppState &state, SettingsPane pane)
    {
        // The pane is chosen before the view exists, so the view opens on it, unless a request is
        // still pending in the settings opener: that one wins.
        state.openSettingsTab(pane);
        auto view = std::make_unique<SettingsView>(services(state));
        view->resize(900, 700);
        view->show();
        settle();
        return view;
    }

    // Reads the raw stored text. The marker keeps a value never stored apart from one stored as an
    // empty string.
    QString stored(const char *key) const { return persistence->getConfig(QString::fromLatin1(key)).value_or(u"<missing>"_s); }

    // Apart from `secrets`, so a sudo password doesn't disturb the counts and contents checked for
    // the API keys. It must be declared before `sudo`, which is built on it.
    InMemorySecretStore sudoSecrets;
    SudoManager sudo{sudoSecrets};
    bool loginEnabled = false;
    QList<bool> loginCalls;
    // Empty stands for a dialog that gave no folder.
    std::optional<QString> pickedFolder;
};

// Follows a key the whole way: typed into the field, stored when the screen is hidden, read back
// by the router and sent in the request that the fake server records.
TEST_F(SettingsScreen, AKeyTypedIntoTheProvidersPaneLandsInTheKeyringAndTheRouterAnswersWithIt)
{
    // A missing session bus is a failure and not a skip, so a run without it can't pass for a
    // tested keyring.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
    // A new service name per run keeps the test's entries apart from those of other runs and from
    // a user's own keys.
    KeychainStore keyring(u"com.vorda.orvoperator.test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Swapped in before start(), so that the state comes up on the store over the real keyring.
    config = std::make_unique<ConfigStore>(*persistence, keyring);
    OpenAIFake openAI;
    GeminiFake gemini;
    // Sends both providers to the loopback fakes, so no request leaves the machine.
    config->set(Settings::openAIBaseURL, openAI.endpoint().toString());
    config->set(Settings::geminiBaseURL, gemini.baseUrl().toString());
    const auto state = start();
    // What the application connects once its window shows.
    QObject application;
    // `application` is the context object: the connection ends with it, and as it is declared
    // after `state` it is destroyed first.
    QObject::connect(&state->settingsOpener(), &SettingsOpener::openInAppRequested, &application,
                     [&](SettingsPane pane) { state->openSettingsTab(pane); });

    state->settingsOpener().open(SettingsPane::providers);
    ASSERT_EQ(state->activeTab()->tabMode, TabMode::settings);
    auto view = std::make_unique<SettingsView>(services(*state));
    view->show();
    settle();
    ASSERT_EQ(view->paneWidget()->objectName(), u"settingsPane.providers"_s);
    // The blanks around the key are typed on purpose; the keyring must end up with the key without
    // them.
    QTest::keyClicks(view->keyField(KeyField::openAI), u" "_s + QLatin1String(OpenAIFake::kDefaultKey) + u" "_s);
    QTest::keyClicks(view->keyField(KeyField::gemini), QLatin1String(GeminiFake::kDefaultKey));
    // Neither field was left: hiding the screen stores both.
    view->hide();

    EXPECT_EQ(keyring.state(u"openAIAPIKey"_s).value, QLatin1String(OpenAIFake::kDefaultKey)) << "stored trimmed";
    EXPECT_EQ(keyring.state(u"geminiAPIKey"_s).value, QLatin1String(GeminiFake::kDefaultKey));
    // The file is read directly below, so writes still waiting in the writer have to reach the
    // disk first.
    persistence->writer().flush();
    QFile file(base + u"/config.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.contains("openAIModel")) << "the other values were saved";
    // The keys belong in the keyring and must not show up in the plain config file.
    EXPECT_FALSE(json.contains(OpenAIFake::kDefaultKey));
    EXPECT_FALSE(json.contains(GeminiFake::kDefaultKey));

    // The router gets the same config store and no key of its own, so a right header below proves
    // that the key came out of the keyring.
    const LLMSession llm{LLMSession::Configuration{}};
    const ModelRouter router(*config, llm);
    const QList<ChatMessage> hello{{u"user"_s, u"Olá"_s}};
    const LLMResult<QString> fromOpenAI = router.provider(ProviderType::openAI, std::nullopt, false)->sendRaw(hello, {});
    // Stops here on failure, because the next line dereferences the result.
    ASSERT_TRUE(fromOpenAI) << fromOpenAI.error().errorDescription().toStdString();
    EXPECT_FALSE(fromOpenAI->isEmpty());
    // The header the fake received is compared whole, so a key sent with its blanks would fail.
    EXPECT_EQ(openAI.requests().last().header("authorization"), QByteArray("Bearer ") + OpenAIFake::kDefaultKey);
    const LLMResult<QString> fromGemini = router.provider(ProviderType::gemini, std::nullopt, false)->sendRaw(hello, {});
    ASSERT_TRUE(fromGemini) << fromGemini.error().errorDescription().toStdString();
    EXPECT_EQ(gemini.requests().last().header("x-goog-api-key"), QByteArray(GeminiFake::kDefaultKey));

    // The view goes first, so that nothing it does while closing can store a key after the two
    // removals.
    view.reset();
    (void)keyring.remove(u"openAIAPIKey"_s);
    (void)keyring.remove(u"geminiAPIKey"_s);
}

TEST_F(SettingsScreen, LeavingAnEditedKeyFieldCommitsThatKeyAndSaysWhatHappened)
{
    const auto state = start();
    const auto view = showScreen(*state, SettingsPane::providers);
    // Focus events need an active window, and leaving a field is one of the things that commit a
    // key.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QLineEdit *openAIField = view->keyField(KeyField::openAI);
    QLineEdit *geminiField = view->keyField(KeyField::gemini);

    openAIField->setFocus();
    QTest::keyClicks(openAIField, u"  sk-1"_s);
    QTest::keyClick(openAIField, Qt::Key_Return);
    // The two leading blanks are trimmed in the store but stay in the field, as the text compared
    // further down shows.
    EXPECT_EQ(secrets.items.value(u"openAIAPIKey"_s), u"sk-1"_s);
    EXPECT_EQ(secrets.writeCount, 1) << "Return commits that key and no other";
    EXPECT_TRUE(screenShows(view.get(), localized("settings.credential.saved")));

    // The OpenAI field loses focus here, but Return has already stored its text, so there is no
    // second write.
    geminiField->setFocus(Qt::MouseFocusReason); // clicking into the Gemini field leaves the OpenAI one
    EXPECT_EQ(secrets.writeCount, 1) << "a field left as it was writes nothing";

    // The field ends with the text it began with. Comparing texts, rather than noting that a key
    // was pressed, keeps this from counting as an edit.
    QTest::keyClicks(geminiField, u"g"_s);
    QTest::keyClick(geminiField, Qt::Key_Backspace);
    QTest::keyClick(geminiField, Qt::Key_Tab);
    EXPECT_EQ(secrets.writeCount, 1) << "typed and taken back is as it was";

    // From here the store refuses to write this key, while the one stored before stays readable.
    secrets.failingWrites.insert(u"openAIAPIKey"_s);
    openAIField->setFocus();
    QTest::keyClicks(openAIField, u"2"_s);
    QTest::keyClick(openAIField, Qt::Key_Return);
    // screenLine() returns the full line, or nothing. The size must exceed the failure text plus
    // the blank, so at least one character of a reason has to follow.
    EXPECT_TRUE(screenLine(view.get(), localized("settings.credential.saveFailed") + u' ').size() >
                localized("settings.credential.saveFailed").size() + 1)
        << "the failure text with the store's reason";
    EXPECT_EQ(openAIField->text(), u"  sk-12"_s) << "the field keeps what was typed for the next try";
    // A failed write leaves the earlier key in place.
    EXPECT_EQ(secrets.items.value(u"openAIAPIKey"_s), u"sk-1"_s);

    secrets.failingWrites.clear();
    openAIField->selectAll();
    QTest::keyClick(openAIField, Qt::Key_Delete);
    QTest::keyClick(openAIField, Qt::Key_Tab); // emptied: the key is removed
    // Checks that the entry is gone, not that it holds an empty key.
    EXPECT_FALSE(secrets.items.contains(u"openAIAPIKey"_s));
    EXPECT_TRUE(screenShows(view.get(), localized("settings.credential.removed")));
}

// A key that exists but can't be read must not be mistaken for a missing one, since both give an
// empty field and saving that field would destroy the stored key.
TEST_F(SettingsScreen, AnUnreadableKeyIsWarnedUnderItsOwnFieldWhateverItsStatus)
{
    // The entry is there and reading it fails; both lines are needed to make the case.
    secrets.items.insert(u"openAIAPIKey"_s, u"sk-unreadable"_s);
    secrets.failingReads.insert(u"openAIAPIKey"_s);
    const auto state = start();
    const auto view = showScreen(*state, SettingsPane::providers);
    EXPECT_TRUE(view->keyField(KeyField::openAI)->text().isEmpty()) << "the field starts empty";
    const QString warning = localized("settings.credential.inaccessible");
    // The search is limited to the feedback area of the OpenAI field, so a warning shown under
    // another field wouldn't satisfy it.
    EXPECT_FALSE(screenLine(screenWidget<QWidget>(view.get(), u"openAIFeedback"_s), warning).isEmpty());
    EXPECT_EQ(screenWidget<QWidget>(view.get(), u"geminiFeedback"_s), nullptr) << "nothing under a key without news";

    // Its field shows empty; emptying it again and leaving it never removes the key.
    QTest::keyClicks(view->keyField(KeyField::openAI), u"x"_s);
    QTest::keyClick(view->keyField(KeyField::openAI), Qt::Key_Backspace);
    QTest::keyClick(view->keyField(KeyField::openAI), Qt::Key_Return);
    // Hiding the screen saves whatever waits, which is the other way an empty field could wipe the
    // key.
    view->hide();
    view->show();
    EXPECT_EQ(secrets.items.value(u"openAIAPIKey"_s), u"sk-unreadable"_s);

    // A Gemini key is stored normally in between, so both fields have news at once and a status
    // under the wrong field would be noticed.
    QTest::keyClicks(view->keyField(KeyField::gemini), u"g-1"_s);
    QTest::keyClick(view->keyField(KeyField::gemini), Qt::Key_Return);
    QTest::keyClicks(view->keyField(KeyField::openAI), u"sk-new"_s);
    // Writing works while reading still fails, so the store holds the new key and the field has
    // both a success and a warning to report.
    QTest::keyClick(view->keyField(KeyField::openAI), Qt::Key_Return); // written, still unreadable
    EXPECT_FALSE(screenLine(screenWidget<QWidget>(view.get(), u"openAIFeedback"_s), warning).isEmpty())
        << "the warning takes the place of the status";
    EXPECT_FALSE(screenShows(screenWidget<QWidget>(view.get(), u"openAIFeedback"_s), localized("settings.credential.saved")));
    EXPECT_TRUE(screenShows(screenWidget<QWidget>(view.get(), u"geminiFeedback"_s), localized("settings.credential.saved")));
}

TEST_F(SettingsScreen, LeavingTheScreenSavesWhatWaitedAndGivesEveryTabTheDefaultMode)
{
    const auto state = start();
    state->openTab(TabMode::terminal, folder(u"a"_s), true);
    // A mode unlike the default, so that the check after hiding can't pass merely because nothing
    // changed.
    state->modifyActiveTab([](TerminalTab &t) { t.approvalMode = ApprovalMode::autoAll; });
    auto view = showScreen(*state, SettingsPane::providers);
    QLineEdit *ollama = screenWidget<QLineEdit>(view.get(), u"ollamaBaseURL"_s);
    ASSERT_EQ(ollama->text(), u"http://127.0.0.1:11434"_s);
    ollama->selectAll();
    QTest::keyClick(ollama, Qt::Key_Delete);
    // Changes the pane while the emptied address is still unsaved; it has to survive until the
    // screen is hidden.
    state->panels().setSettingsPane(SettingsPane::terminal);
    screenWidget<QCheckBox>(view.get(), u"askDirectoryOnNewTab"_s)->click();
    EXPECT_EQ(stored("askDirectoryOnNewTab"), u"<missing>"_s) << "the switch waits for the screen to be hidden";

    view->hide();
    EXPECT_EQ(stored("askDirectoryOnNewTab"), u"true"_s);
    // An empty string and not the missing marker: the user's choice of no address is itself
    // stored.
    EXPECT_EQ(stored("ollamaBaseURL"), u""_s) << "an emptied address is stored empty";
    EXPECT_EQ(stored("defaultApprovalMode"), u"riskBased"_s) << "a missing mode loads and saves as riskBased";
    // The tabs' new mode may arrive through queued events, so these run before the tabs are read.
    drainPostedEvents();
    settle();
    for (const TerminalTab &tab : state->tabs())
        EXPECT_EQ(tab.approvalMode, ApprovalMode::riskBased) << tab.title.toStdString();

    // The new screen is built before the assignment destroys the old one, and it has to load its
    // values from the store.
    view = showScreen(*state, SettingsPane::providers);
    EXPECT_EQ(screenWidget<QLineEdit>(view.get(), u"ollamaBaseURL"_s)->text(), QString()) << "not the default again";
}

TEST_F(SettingsScreen, APaneAskedForFromAnywhereIsTheOneShown)
{
    const auto state = start();
    // Nothing is connected to the opener here, so the request stays pending until a screen is
    // built.
    state->settingsOpener().open(SettingsPane::whatsapp); // before the screen exists, without the hook
    // Asks for the providers pane, yet the pending request takes precedence.
    auto view = showScreen(*state, SettingsPane::providers);
    EXPECT_EQ(state->panels().settingsPane(), SettingsPane::whatsapp);
    EXPECT_EQ(view->paneWidget()->objectName(), u"settingsPane.whatsapp"_s);
    // A request left in place would bring the next screen to WhatsApp again.
    EXPECT_EQ(state->settingsOpener().pendingPane(), std::nullopt) << "taken once";
    EXPECT_TRUE(screenShows(view.get(), u"Integração WhatsApp"_s)) << "the WhatsApp pane itself";

    state->panels().setSettingsPane(SettingsPane::providers);
    // Typed at the end of the model name already in the field, "qwen2.5-coder:7b", which becomes
    // "qwen2.5-coder:7b-x". It isn't saved yet.
    QTest::keyClicks(screenWidget<QLineEdit>(view.get(), u"ollamaModel"_s), u"-x"_s);
    state->settingsOpener().open(SettingsPane::general); // while shown: switches at once
    EXPECT_EQ(view->paneWidget()->objectName(), u"settingsPane.general"_s);
    EXPECT_EQ(state->settingsOpener().pendingPane(), std::nullopt);
    // The general pane's button leads back to the providers pane, where the unsaved text must
    // still be.
    screenButton(view.get(), localized("Configurar chaves e modelos…"))->click();
    EXPECT_EQ(screenWidget<QLineEdit>(view.get(), u"ollamaModel"_s)->text(), u"qwen2.5-coder:7b-x"_s)
        << "switching panes keeps what was typed";
}

TEST_F(SettingsScreen, TheGeneralPaneOffersUsableProvidersAndAppliesTheModeAtOnce)
{
    // Declared before `state`, which is given its address, so that it outlives it.
    FakeAvailability availability;
    const auto state = start(&availability);
    state->openTab(TabMode::terminal, folder(u"a"_s), true);
    // Builds a new screen per call, so a change in `availability` is seen without relying on an
    // open picker to refresh. The texts are copied out because the picker dies with the view.
    const auto optionsShown = [&] {
        const auto view = showScreen(*state, SettingsPane::general);
        QStringList texts;
        QComboBox *picker = screenWidget<QComboBox>(view.get(), u"defaultProvider"_s);
        for (int i = 0; i < picker->count(); ++i)
            texts.append(picker->itemText(i));
        return texts;
    };
    EXPECT_EQ(optionsShown(), (QStringList{u"Ollama"_s, u"OpenAI"_s, u"Gemini"_s})) << "none usable: all three";
    // Once a provider is usable, those that aren't drop out of the list.
    availability.providers = {ProviderType::gemini};
    EXPECT_EQ(optionsShown(), QStringList{u"Gemini"_s});

    const auto view = showScreen(*state, SettingsPane::general);
    QComboBox *mode = screenWidget<QComboBox>(view.get(), u"defaultApprovalMode"_s);
    EXPECT_EQ(mode->currentText(), u"Por Risco"_s);
    mode->setCurrentIndex(mode->findText(u"Perguntar"_s));
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for choices made by the user, so
    // the test emits it to stand for the click.
    Q_EMIT mode->activated(mode->currentIndex());
    // Stored without hiding the screen, unlike the switches and addresses that wait for it.
    EXPECT_EQ(stored("defaultApprovalMode"), u"alwaysAsk"_s);
    for (const TerminalTab &tab : state->tabs())
        EXPECT_EQ(tab.approvalMode, ApprovalMode::alwaysAsk) << "before the settings are left";

    screenWidget<QCheckBox>(view.get(), u"launchAtLogin"_s)->click();
    // One click on a switch that starts off gives one call, with true.
    EXPECT_EQ(loginCalls, QList<bool>{true});
}

TEST_F(SettingsScreen, TheTerminalPaneAppliesFontAndAppearanceAtOnce)
{
    const auto state = start();
    const auto view = showScreen(*state, SettingsPane::terminal);
    EXPECT_TRUE(screenShows(view.get(), u"Nenhum processo em background."_s));
    // With no process running there is nothing to kill, so the button isn't shown.
    EXPECT_EQ(screenButton(view.get(), u"Matar Todos"_s), nullptr);

    auto *path = screenWidget<QLabel>(view.get(), u"defaultDirectory"_s);
    // The default folder is the home itself, shown as a bare tilde.
    EXPECT_EQ(path->text(), u"~"_s);
    // Takes effect although the screen is already open, since the picker callback reads the member
    // when the button is clicked.
    pickedFolder = home + u"/projetos/app"_s;
    screenButton(view.get(), u"Escolher..."_s)->click();
    // fullText() is compared because an elided label may display a shortened path.
    EXPECT_EQ(static_cast<ElidedLabel *>(path)->fullText(), u"~/projetos/app"_s);
    EXPECT_EQ(stored("defaultDirectory"), u"<missing>"_s) << "the folder waits for the screen to be hidden";

    auto *slider = screenWidget<QSlider>(view.get(), u"terminalFontSize"_s);
    // The top of the range is 36; the label and the stored value follow while the screen stays
    // open.
    slider->setValue(slider->maximum());
    EXPECT_TRUE(screenShows(view.get(), u"36pt"_s));
    EXPECT_EQ(stored("terminalFontSize"), u"36"_s);
    screenButton(view.get(), u"Reset"_s)->click();
    EXPECT_EQ(slider->value(), 13);
    EXPECT_TRUE(screenShows(view.get(), u"13pt"_s));
    EXPECT_EQ(stored("terminalFontSize"), u"13"_s);

    screenWidget<QToolButton>(view.get(), u"appearance.dark"_s)->click();
    EXPECT_EQ(stored("appearanceMode"), u"dark"_s);
    // The palette belongs to the whole application, so the change reaches beyond this screen.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    // Leaves dark mode again, so that later tests in the same process don't inherit it.
    screenWidget<QToolButton>(view.get(), u"appearance.system"_s)->click();
}

// Over recorded tab operations and a process list of its own: the terminal pane's rows
// follow the list, and each button asks for its own process.
TEST_F(SettingsScreen, TheBackgroundProcessRowsAskTheTabOperationsForTheirProcess)
{
    const auto state = start();
    // This and `background` are declared before the view, which is given both, so they outlive it.
    RecordingTabOperations tabs;
    BackgroundProcessState background;
    // Filled by position, so the values must keep the order in which Services declares its
    // members.
    SettingsView::Services s{tabs,
                             state->panels(),
                             background,
                             state->configStore(),
                             state->persistence(),
                             state->settingsOpener(),
                             state->desktop(),
                             sudo,
                             state->contents().spotlight(),
                             state->filePicker()};
    s.homeDirectory = home;
    // showScreen() isn't used because it would build the services from the state, without the
    // recorder and the separate process list.
    state->panels().setSettingsPane(SettingsPane::terminal);
    const auto view = std::make_unique<SettingsView>(s);
    view->resize(900, 700);
    view->show();
    EXPECT_TRUE(screenShows(view.get(), u"Nenhum processo em background."_s));

    const QUuid id = QUuid::createUuid();
    // Added while the pane is open: the row has to appear because the pane follows the list.
    background.add(BackgroundProcess{id, u"servidor"_s, home, u"npm run dev"_s, QDateTime::currentDateTimeUtc()});
    ASSERT_TRUE(screenShows(view.get(), u"npm run dev"_s));
    // The recorder notes the request and the process stays in the list, so its row is still there
    // for the next button.
    screenButton(view.get(), u"Abrir"_s)->click();
    screenButton(view.get(), u"Matar"_s)->click();
    screenButton(view.get(), u"Matar Todos"_s)->click();
    // Recorded calls carry the id without braces.
    const QString raw = id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(tabs.calls, (QStringList{u"openBackgroundProcess "_s + raw, u"killBackgroundProcess "_s + raw,
                                       u"killAllBackgroundProcesses"_s}));
}

TEST_F(SettingsScreen, TheIntegrationPaneFollowsItsSwitchesAndTheSavedSudoPassword)
{
    const auto state = start();
    // Saved before the screen is built, so the pane starts out with a password to clear.
    ASSERT_TRUE(sudo.savePassword(u"segredo"_s));
    const auto view = showScreen(*state, SettingsPane::integration);
    EXPECT_EQ(screenWidget<HotKeyBadge>(view.get(), u"hotKeyBadge"_s), nullptr) << "hot key off: no rows";
    screenWidget<QCheckBox>(view.get(), u"hotKeyEnabled"_s)->click();
    EXPECT_EQ(stored("hotKeyEnabled"), u"true"_s);
    // Switching the hot key on brings up its rows at once, without reopening the pane.
    EXPECT_EQ(screenWidget<HotKeyBadge>(view.get(), u"hotKeyBadge"_s)->text(), u"Ctrl+`"_s);
    EXPECT_TRUE(screenWidget<QCheckBox>(view.get(), u"hotKeyHideOnFocusLost"_s)->isChecked())
        << "on when never stored";

    // Switch off with a saved password: no status line, but the password can be cleared.
    EXPECT_TRUE(screenLine(view.get(), u"Senha salva"_s).isEmpty());
    QPushButton *clear = screenButton(view.get(), u"Limpar senha salva"_s);
    ASSERT_TRUE(clear);
    clear->click();
    EXPECT_FALSE(sudo.hasSavedPassword());
    // Clearing removes the button too, as there is nothing left to clear.
    EXPECT_EQ(screenButton(view.get(), u"Limpar senha salva"_s), nullptr);

    screenWidget<QCheckBox>(view.get(), u"sudoAutoAuthorize"_s)->click();
    EXPECT_EQ(stored("sudoAutoAuthorize"), u"true"_s);
    // With the switch on, the status line appears and reports that no password is saved.
    EXPECT_FALSE(screenLine(view.get(), u"Nenhuma senha salva."_s).isEmpty());
}

// Every text a person reads or hears on a widget tree: labels, buttons, tool tips, place
// holders, list and combo entries, accessible names.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    // Takes the descendants of `root`, hidden ones included, so texts that appear later in a
    // pane's life are checked too. `root` itself isn't among them.
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->windowTitle();
        // The casts are tried one after another without else; a widget adds the texts of whichever
        // kinds it is.
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        // QAbstractButton covers check boxes and tool buttons as well as push buttons.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->placeholderText();
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        }
        if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        for (QAction *a : w->actions())
            texts << a->text() << a->toolTip();
    }
    // A null QString equals an empty one, so this drops both kinds.
    texts.removeAll(QString());
    return texts;
}

// The panes spoke of the Finder, the Dock, Spotlight and "barra de status do macOS", and
// wrote keys as ⌥⌘K, on a Linux desktop.
TEST_F(SettingsScreen, NoPaneSpeaksOfAnotherSystemOrItsKeyGlyphs)
{
    const auto state = start();
    // The word boundaries keep short names from matching inside longer words: \bMac\b doesn't hit
    // "Machine". Static, so the pattern is built once for all panes.
    static const QRegularExpression otherSystem(
        uR"(⌘|⌥|⌃|⇧|\bFinder\b|macOS|\bMac\b|Spotlight|\bDock\b|Keychain|\bSiri\b|Apple Events)"_s);
    for (const SettingsPane pane : allCases<SettingsPane>()) {
        // Adds the pane's name to a failure inside the loop, where the text alone wouldn't tell
        // which pane it came from.
        SCOPED_TRACE(toRaw(pane).toStdString());
        const auto view = showScreen(*state, pane);
        for (const QString &text : shownTexts(view.get()))
            EXPECT_FALSE(otherSystem.match(text).hasMatch()) << text.toStdString();
    }
}

// The home itself becomes "~" and a folder under it keeps the rest of its path. Comparing the
// beginning of the text isn't enough, because "/home/ana2/x" also begins with "/home/ana".
TEST(SettingsViewLogic, FoldersInsideTheHomeReadWithATilde)
{
    const std::tuple<const char *, const char *> cases[] = {
        {"/home/ana", "~"},
        {"/home/ana/projetos", "~/projetos"},
        {"/home/ana2/x", "/home/ana2/x"}, // a longer name is another folder
        {"/srv/app", "/srv/app"},
    };
    for (const auto &[path, shown] : cases)
        EXPECT_EQ(SettingsViewLogic::shownPath(QString::fromUtf8(path), u"/home/ana"_s), QString::fromUtf8(shown))
            << path;
}

} // namespace

// Icon buttons of the settings panes (a recheck arrow, the install cards) had no name a
// screen reader could say.
TEST_F(SettingsScreen, EveryPanesButtonsHaveNamesForScreenReaders)
{
    const auto state = start();
    auto view = showScreen(*state, SettingsPane::providers);
    // Collects the findings of the whole walk, so that one run lists them together instead of
    // stopping at the first pane.
    QStringList nameless;
    // Walks the enum's own table, so a pane added to it is checked without a change here.
    for (const auto &[pane, raw] : RawEnum<SettingsPane>::table) {
        state->panels().setSettingsPane(pane);
        settle();
        // The length is passed along because the raw name is given as a pointer and a size.
        for (const QString &button : test::namelessButtons(view.get()))
            nameless << QString::fromLatin1(raw.data(), qsizetype(raw.size())) + u": "_s + button;
    }
    // An entry carries its pane's name, so this merges repeats within one pane; the same button in
    // two panes stays listed twice.
    nameless.removeDuplicates();
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(u'\n').toStdString();
}

// The pages come from the areas' registrations: a page left out, registered twice or
// placed wrong would change the sidebar the user knows.
TEST_F(SettingsScreen, TheSidebarAndPickerListEveryRegisteredPageInItsPlace)
{
    const auto state = start();
    const auto view = showScreen(*state, SettingsPane::providers);
    // Group titles are rows of the sidebar too: a group's title comes first, followed by the
    // titles of its panes.
    QStringList expected;
    for (const SettingsPaneSection group : allCases<SettingsPaneSection>()) {
        expected << title(group);
        for (const SettingsPane pane : panes(group))
            expected << title(pane);
    }
    auto *sidebar = view->findChild<QListWidget *>(u"settingsSidebar"_s);
    ASSERT_NE(sidebar, nullptr);
    QStringList shown;
    for (int i = 0; i < sidebar->count(); ++i)
        shown << sidebar->item(i)->text();
    // Compares the full lists, so a missing, doubled or misplaced row fails alike.
    EXPECT_EQ(shown, expected);

    // The picker has no group titles and follows the order in which the panes are declared.
    QStringList picked, declared;
    auto *picker = view->findChild<QComboBox *>();
    for (int i = 0; i < picker->count(); ++i)
        picked << picker->itemText(i);
    for (const SettingsPane pane : allCases<SettingsPane>())
        declared << title(pane);
    EXPECT_EQ(picked, declared);

    for (const SettingsPane pane : allCases<SettingsPane>()) {
        state->panels().setSettingsPane(pane);
        // "Em breve." is the text looked for as the sign of a pane without a page of its own.
        EXPECT_FALSE(screenShows(view.get(), u"Em breve."_s)) << toRaw(pane).toStdString() << " has no page";
    }
}

TEST_F(SettingsScreen, ASecondPageOfAnIdIsRefusedAndPagesComeInOrder)
{
    const auto state = start();
    SettingsPageRegistry pages;
    // Makes a page factory whose widget carries `name`, so the object name later tells which
    // registration was used. It captures the bare pointer, which is fine for the string literals
    // passed below.
    const auto named = [](const char *name) {
        return [name](const SettingsPageContext &) -> QWidget * {
            auto *w = new QWidget;
            w->setObjectName(QString::fromLatin1(name));
            return w;
        };
    };
    // Registered before the providers page although its pane comes later, so the order checked
    // below can't be the order of registration.
    EXPECT_TRUE(pages.add(SettingsPage::declared(SettingsPane::mcp, named("first"))));
    EXPECT_TRUE(pages.add(SettingsPage::declared(SettingsPane::providers, named("providers"))));
    // add() reports the refusal through its result, and the first page stays in force.
    EXPECT_FALSE(pages.add(SettingsPage::declared(SettingsPane::mcp, named("second"))));
    const QList<const SettingsPage *> all = pages.pages();
    // Guards the two indexes used next.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]->id, SettingsPane::providers);
    EXPECT_EQ(all[1]->id, SettingsPane::mcp);
    EXPECT_EQ(all[1]->title, u"MCP Servers"_s);
    // Of the two pages just the MCP one belongs to this section, so the providers page must be
    // filtered out.
    EXPECT_EQ(pages.pages(SettingsPaneSection::integrations).size(), 1);
    // The factory returns a widget without a parent, so the test has to own it.
    const std::unique_ptr<QWidget> pane(
        pages.find(SettingsPane::mcp)->makePane(SettingsPageContext{*state, state->configStore()}));
    // Had the refused page replaced the earlier one, this would read "second".
    EXPECT_EQ(pane->objectName(), u"first"_s);
}
