// The no-provider notice bar with its details card, and the local setup wizard driven
// by a setup service over the Ollama fake; offscreen.
#include "ai/OllamaSetupService.h"
#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "ui/settings/OllamaSetupView.h"
#include "ui/shell/NoProviderNoticeBar.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/EventDrain.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "support/fakes/OllamaFake.h"

using namespace orv;
using namespace orv::test;
using Kind = OllamaSetupStep::Kind;

namespace {

// Turns the UTF-8 bytes of a literal into a QString, which keeps accents and dashes intact when
// texts are compared.
QString u8(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The answers come straight from fields the test sets, so no provider is contacted. refresh()
// calls done before it returns, which means a recheck started by a click is over when the click
// returns.
class StubAvailability : public ProviderAvailability {
public:
    void refresh(ConfigStore &, std::function<void()> done) override
    {
        ++refreshes;
        if (done)
            done();
    }
    bool hasChecked() const override { return checked; }
    QList<ProviderType> availableProviders() const override { return providers; }
    std::optional<ProviderType> bestAvailableProvider() const override { return std::nullopt; }
    QStringList availableModels(ProviderType) const override { return {}; }
    bool modelsAreFallback(ProviderType) const override { return false; }

    bool checked = true;
    QList<ProviderType> providers;
    int refreshes = 0;
};

// Looks through all levels of children, hidden labels included, so finding a text proves that the
// label exists, not that it can be seen.
QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>())
        out.append(l->text());
    return out;
}

class ProviderViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration keeps working on the persistence object, so that one is created first.
        // Both are declared after the folder, secrets and writer, and are therefore destroyed
        // before them.
        persistence = std::make_unique<OrvPersistence>(dir.path(), writer);
        config = std::make_unique<ConfigStore>(*persistence, secrets);
    }

    QTemporaryDir dir;
    InMemorySecretStore secrets;
    StoreWriter writer;
    std::unique_ptr<OrvPersistence> persistence;
    std::unique_ptr<ConfigStore> config;
};

TEST_F(ProviderViewsTest, BarShowsOnlyAfterAFirstRefreshFindsNothing)
{
    StubAvailability a;
    // Before the first check an empty provider list means "not known yet", so the bar stays
    // hidden. Once checked, the same empty list shows it, unless the user dismissed it or a
    // provider such as gemini is available.
    struct Case {
        bool checked;
        QList<ProviderType> providers;
        bool dismissed;
        bool shows;
    } cases[] = {
        {false, {}, false, false},
        {true, {}, false, true},
        {true, {}, true, false},
        {true, {ProviderType::gemini}, false, false},
    };
    for (const Case &c : cases) {
        a.checked = c.checked;
        a.providers = c.providers;
        EXPECT_EQ(NoProviderNoticeBar::shouldShow(a, c.dismissed), c.shows);
    }
}

TEST_F(ProviderViewsTest, BarActionsOpenSettingsRecheckAndDismiss)
{
    StubAvailability a;
    int opened = 0, dismissed = 0;
    // The bar only reports the two actions through callbacks. Opening settings or remembering the
    // dismissal is left to its owner, so counters are enough here.
    NoProviderNoticeBar bar(a, *config, [&] { ++opened; }, [&] { ++dismissed; });
    bar.resize(900, 30);
    bar.show();
    const auto button = [&](const char *name) { return bar.findChild<QToolButton *>(u8(name)); };
    ASSERT_TRUE(button("noProviderConfigure"));
    EXPECT_TRUE(labelTexts(&bar).contains(
        u8("IA indisponível: nenhum provedor configurado. Terminal, Explorer e editor seguem funcionando.")));

    button("noProviderConfigure")->click();
    EXPECT_EQ(opened, 1);
    // Two clicks must give two refreshes: the first has already called back when the second
    // arrives.
    button("noProviderRecheck")->click();
    button("noProviderRecheck")->click();
    EXPECT_EQ(a.refreshes, 2);
    EXPECT_EQ(button("noProviderRecheck")->toolTip(), u8("Verificar novamente"));

    button("noProviderDetails")->click();
    ASSERT_TRUE(bar.showsDetails());
    QWidget *popup = bar.detailsPopup();
    const QStringList texts = labelTexts(popup);
    EXPECT_TRUE(texts.contains(u8("Nenhum provedor de IA configurado")));
    // count() compares whole label texts, so exactly three labels read just this.
    EXPECT_EQ(texts.count(u8("Não configurado")), 3);
    EXPECT_TRUE(texts.contains(u8("Ollama (Local — Gratuito)")));
    // The card's own button closes the popup before the settings open.
    popup->findChild<QPushButton *>(u8("configureProviders"))->click();
    EXPECT_FALSE(bar.showsDetails());
    // The details card shares the callback of the bar's own configure button, so the counter goes
    // from 1 to 2.
    EXPECT_EQ(opened, 2);

    button("noProviderDismiss")->click();
    EXPECT_EQ(dismissed, 1);

    // The card renders nothing once a provider is usable.
    a.providers = {ProviderType::ollama};
    NoProviderBannerView card(a, *config, {});
    EXPECT_TRUE(card.isHidden());
}

// The card under "Detalhes", a button near the right end of the bar, used to be centred
// on it and run past the window's right edge.
TEST_F(ProviderViewsTest, TheDetailsCardStaysInsideTheWindow)
{
    StubAvailability a;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // Without margins the bar spans the full window width, which puts its right-hand buttons close
    // to the window edge, where the popup has the least room.
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new NoProviderNoticeBar(a, *config, {}, {}, &window);
    column->addWidget(bar);
    column->addStretch(1);
    window.setGeometry(0, 0, 700, 500);
    window.show();
    // The popup is placed from the window's position on screen, so the window must really be shown
    // before the geometry means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bar->findChild<QToolButton *>(u8("noProviderDetails"))->click();
    ASSERT_TRUE(bar->showsDetails());
    // Both rectangles are in screen coordinates because both widgets are top-level windows. They
    // can be compared without mapping.
    const QRect card = bar->detailsPopup()->frameGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_GE(card.left(), frame.left()) << card.left();
    // QRect's right() is the last column inside the rectangle, so equal values still mean that the
    // card fits.
    EXPECT_LE(card.right(), frame.right()) << card.right() << " > " << frame.right();
}

TEST_F(ProviderViewsTest, WizardTextsAndRowRules)
{
    // The count only shows up in the ready text, where 1 gives "1 modelo(s)". A pull names its
    // model, while the error step shows a plain "Erro" and keeps its detail "x" out of this line.
    struct StatusCase {
        OllamaSetupStep step;
        qsizetype count;
        const char *text;
    } statuses[] = {
        {{Kind::checking, {}}, 0, "Verificando..."},
        {{Kind::ollamaRunning, {}}, 0, "Ollama rodando — nenhum modelo instalado"},
        {{Kind::pullingModel, u8("mistral:7b")}, 0, "Baixando mistral:7b..."},
        {{Kind::ready, {}}, 1, "Ollama pronto — 1 modelo(s)"},
        {{Kind::error, u8("x")}, 0, "Erro"},
    };
    for (const StatusCase &c : statuses)
        EXPECT_EQ(OllamaSetupView::statusText(c.step, c.count), u8(c.text));

    // Installed and offered are not opposites, as a row can be neither. Installed needs the same
    // tag: "llama3.1:latest" does not count as "llama3.1:8b", yet it is enough to stop the offer.
    // "mistral-nemo:12b" also stops the offer of "mistral:7b". Only codellama, with nothing
    // similar installed, is offered.
    struct RowCase {
        const char *id;
        QStringList installed;
        bool isInstalled, offered;
    } rows[] = {
        {"llama3.1:8b", {u8("llama3.1:latest")}, false, false},
        {"mistral:7b", {u8("mistral-nemo:12b")}, false, false},
        {"qwen2.5-coder:7b", {u8("qwen2.5-coder:7b")}, true, false},
        {"codellama:7b", {u8("qwen2.5-coder:7b")}, false, true},
    };
    for (const RowCase &c : rows) {
        EXPECT_EQ(OllamaSetupView::rowIsInstalled(u8(c.id), c.installed), c.isInstalled) << c.id;
        EXPECT_EQ(OllamaSetupView::rowIsOffered(u8(c.id), c.installed), c.offered) << c.id;
    }
}

TEST_F(ProviderViewsTest, WizardPicksAModelAndShowsTheServicesError)
{
    OllamaFake server;
    // A reachable server with an empty model list leads to the selection step and not to the ready
    // one.
    server.setModels({});
    config->set(Settings::ollamaBaseURL, server.baseUrl().toString());
    OllamaSetupService::Options options;
    // This program does not exist, so the pull must fail to launch, whatever is installed on the
    // machine. Starting still succeeds because the fake server already answers at the configured
    // address.
    options.ollamaProgram = dir.filePath(u8("no-such-ollama"));
    options.startWaitMs = 10;
    OllamaSetupService service(*config, options);
    OllamaSetupView view(service);
    EXPECT_EQ(view.findChild<QLabel *>(u8("ollamaStatus"))->text(), u8("Verificando..."));

    // The server answers with no model: the selection step.
    service.startOllama();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.step().kind == Kind::ollamaRunning; }, 10000));
    // The service changes step before the view is sure to have its rows, so the row is awaited
    // separately. Looking it up at once could give null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QPushButton *>(u8("modelRow:mistral:7b")) != nullptr; }));
    // A model is already selected before any click, so the button for pulling has something to
    // work on.
    EXPECT_EQ(view.selectedModel(), u8("qwen2.5-coder:7b"));
    view.findChild<QPushButton *>(u8("modelRow:mistral:7b"))->click();
    EXPECT_EQ(view.selectedModel(), u8("mistral:7b"));
    // Lets events posted by the selection run before the next lookup, so the click goes to the
    // view in its settled state.
    drainPostedEvents();
    view.findChild<QPushButton *>(u8("pullSelected"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.step().kind == Kind::error; }, 10000));
    drainPostedEvents();
    EXPECT_EQ(view.findChild<QLabel *>(u8("ollamaStatus"))->text(), u8("Erro"));
    // Only the start of the message is compared, since the rest describes the launch failure and
    // can differ between systems.
    EXPECT_TRUE(view.findChild<QLabel *>(u8("ollamaError"))->text().startsWith(u8("Falha ao executar ollama pull: ")));
    EXPECT_TRUE(view.findChild<QPushButton *>(u8("ollamaRetry")));
    // The start logged its lines: the log can be opened here.
    ASSERT_TRUE(view.findChild<QToolButton *>(u8("installLogToggle")));
}

} // namespace
