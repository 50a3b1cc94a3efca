/*
 * Drives the assist service from capture to result with its real stores, settings and session,
 * while the model is a local fake server and the platform calls are lambdas over fixture fields. A
 * test sets those fields, starts a session, queues a reply, runs an action and waits for the phase
 * to leave running. It then applies, rejects or undoes the result and looks at what was pasted,
 * copied, graded and counted. Captures and replies must be in place before the call that uses
 * them. Since captures, requests and pastes are answered later, most checks wait on a callback or
 * on the phase.
 */
#include "ai/LLMSession.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/QuickAssistSettings.h"
#include "config/StoreWriter.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "support/InMemorySecretStore.h"
#include "support/fakes/OllamaFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orv {
namespace {

using test::OllamaFake;
using Phase = QuickAssistPhase::Kind;

// A session over a loopback Ollama, a scripted capture and a recorded paste.
class QuickAssistServiceTest : public ::testing::Test {
protected:
    // Points the provider at the fake server and prepares an ordinary case: an editable field with
    // a selection. Metrics are switched on because the tests read the counters. A test may change
    // any of this before it starts a session.
    QuickAssistServiceTest()
    {
        config.setText("ollamaBaseURL", fake.baseUrl().toString());
        config.setText("quickAssistIncludeScreenshot", QStringLiteral("false"));
        config.setText("quickAssistMetricsEnabled", QStringLiteral("true"));
        capture.text = QStringLiteral("me manda o material");
        capture.source = QuickAssistSource{QStringLiteral("Gedit"), QStringLiteral("org.gnome.gedit"), {}, 42, 7, {}, {}};
        capture.origin = QuickAssistOrigin::selection;
        capture.targetIsEditable = true;
        capture.hasSelection = true;
    }

    // Builds the service on first use and returns the same one afterwards. The lambdas capture the
    // fixture and read its fields when called, so a test can change the capture, the OCR result or
    // undoWorks between steps without rebuilding anything.
    QuickAssistService &service()
    {
        if (!m_service) {
            QuickAssistService::Platform platform;
            platform.capture = [this] { return capture; };
            platform.paste = [this](const QString &text, const std::optional<QuickAssistSource> &, bool submit) {
                // The return sign records that submit was asked for, so one string comparison
                // checks both the text and the flag.
                pasted.append(text + (submit ? QStringLiteral("⏎") : QString()));
                return pasteWorks;
            };
            platform.undo = [this](const std::optional<QuickAssistSource> &) { return undoWorks; };
            platform.copy = [this](const QString &text) { copied.append(text); };
            platform.recognize = [this](const QImage &) { return ocr; };
            m_service = std::make_unique<QuickAssistService>(QuickAssistService::Services{
                config, session, profiles, outcomes, recents, metrics, platform});
        }
        return *m_service;
    }

    // Waits up to five seconds for the callback, because the capture is not finished when
    // startSession returns. It returns void since ASSERT_TRUE can only be used in such a function.
    void start()
    {
        bool done = false;
        service().startSession([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }

    // Returns as soon as the phase is anything but running, which includes a failure. A test that
    // needs success has to check for done itself.
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service().phase().is(Phase::running); }, 10000));
    }

    // Everything the last request sent to the model, as one text.
    QString lastSent() const
    {
        // The body is raw JSON, so a line break in the prompt shows up as a backslash and an n.
        // Before the first request the answer is empty, since back() needs a non-empty list.
        const auto requests = fake.requests();
        return requests.isEmpty() ? QString() : QString::fromUtf8(requests.back().body);
    }

    // The order of the members matters: each store takes the directory and the writer, and config
    // takes persistence and secrets, so those must be constructed earlier. Destruction runs in
    // reverse.
    QTemporaryDir tmp;
    StoreWriter writer;
    OrvPersistence persistence{tmp.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    LLMSession session{LLMSession::Configuration{std::chrono::seconds(5), std::chrono::seconds(10), false}};
    OllamaFake fake;
    QuickAssistProfileStore profiles{tmp.path(), writer};
    QuickAssistOutcomeStore outcomes{tmp.path(), writer};
    QuickAssistRecentsStore recents{tmp.path(), writer};
    // The setting is read through a callback, so a test can switch metrics on or off after the
    // store exists.
    QuickAssistMetricsStore metrics{tmp.path(), writer, [this] { return config.get(Settings::quickAssistMetricsEnabled); }};
    QuickAssistCapture capture;
    QStringList pasted;
    QStringList copied;
    bool pasteWorks = true;
    bool undoWorks = true;
    // Empty until a test fills it; it is the whole answer of the recognise call, whatever the
    // picture shows.
    std::optional<ScreenOCR::Result> ocr;

private:
    // Declared last so that it is destroyed first, while the stores, config and session handed to
    // it still exist.
    std::unique_ptr<QuickAssistService> m_service;
};

TEST_F(QuickAssistServiceTest, ARewriteStreamsIntoATurnAndTheDraftThenAppliesAndGrades)
{
    start();
    EXPECT_EQ(service().phase(), QuickAssistPhase::ready());
    // An editable target with a selection is taken as the user's own text to be changed.
    EXPECT_EQ(service().intent().situation, QuickAssistSituation::modifyOutgoing);
    EXPECT_EQ(service().providerLabel(), QStringLiteral("Local"));
    // The reply comes in three pieces, with the proposal's marker and its text in different ones,
    // so the sections have to be put together across pieces. The quotation marks around the
    // proposal must not reach the draft.
    fake.enqueue(OllamaFake::chatStream({QStringLiteral("===REVISAO===\n- pedido vago\n"),
                                         QStringLiteral("===PROPOSTA===\n"), QStringLiteral("\"Me envia o material?\"")}));
    service().run(QuickAssistAction::fix);
    waitIdle();
    ASSERT_EQ(service().phase(), QuickAssistPhase::done());
    ASSERT_EQ(service().turns().size(), 1);
    EXPECT_EQ(service().turns()[0].review, QStringLiteral("- pedido vago"));
    EXPECT_EQ(service().draft(), QStringLiteral("Me envia o material?"));
    EXPECT_EQ(service().followUps().size(), 4);
    // The doubled backslash is intended: it matches the escaped line break in the JSON body, which
    // puts the selected text directly after its marker.
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<<<TEXTO_SELECIONADO>>>\\nme manda o material")));

    bool applied = false;
    // The wait below ends only on a true answer, so a paste that reports failure shows up as a
    // timeout.
    service().applyToSource(true, [&](bool ok) { applied = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 5000));
    EXPECT_EQ(pasted, QStringList{QStringLiteral("Me envia o material?⏎")});
    ASSERT_EQ(outcomes.examples().size(), 1);
    // The draft was applied just as proposed, which earns the good grade and counts as accepted as
    // is.
    EXPECT_EQ(outcomes.examples()[0].grade, QuickAssistSuggestionGrade::good);
    ASSERT_EQ(recents.entries().size(), 1);
    EXPECT_EQ(recents.entries()[0].operation, QStringLiteral("Corrigir"));
    EXPECT_EQ(metrics.metrics().acceptedAsIs, 1);

    // A submitted text cannot be taken back.
    bool undone = true;
    // Starts from true and does not wait, so the test passes only if the refusal arrives during
    // the call.
    service().undoApply([&](bool ok) { undone = ok; });
    EXPECT_FALSE(undone);
}

TEST_F(QuickAssistServiceTest, AnExplanationLeavesTheDraftAndUndoRestoresOrCopiesTheOriginal)
{
    start();
    fake.enqueue(OllamaFake::chatStream({QStringLiteral("===PROPOSTA===\nMe envia.")}));
    service().run(QuickAssistAction::improve);
    waitIdle();
    // This reply has no section markers. An explanation adds an answer but must leave both the
    // draft and the text that would be pasted as they were.
    fake.enqueue(OllamaFake::chatStream({QStringLiteral("É um pedido.")}));
    service().run(QuickAssistAction::explain);
    waitIdle();
    EXPECT_EQ(service().draft(), QStringLiteral("Me envia."));
    EXPECT_EQ(service().replaceableText(), QStringLiteral("Me envia."));

    // Changing the draft by hand before applying lowers the grade to okay, and the edited text is
    // stored as the final one.
    service().setDraft(QStringLiteral("Me envia, por favor."));
    bool applied = false;
    service().applyToSource(false, [&](bool ok) { applied = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 5000));
    ASSERT_EQ(outcomes.examples().size(), 1);
    EXPECT_EQ(outcomes.examples()[0].grade, QuickAssistSuggestionGrade::okay);
    EXPECT_EQ(outcomes.examples()[0].final, QStringLiteral("Me envia, por favor."));

    undoWorks = false;
    // An optional separates "not answered yet" from "answered false", which a plain bool could not
    // do in the wait below.
    std::optional<bool> undone;
    service().undoApply([&](bool ok) { undone = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return undone.has_value(); }, 5000));
    EXPECT_FALSE(*undone);
    // When the undo fails, the user gets the text from before the change through the clipboard,
    // and the toast says so.
    EXPECT_EQ(copied.back(), QStringLiteral("me manda o material"));
    EXPECT_EQ(service().toast(), QStringLiteral("Não consegui desfazer — texto original copiado"));

    undoWorks = true;
    undone.reset();
    // The failed attempt kept the applied state, so a second one can succeed. Only then is that
    // state cleared, and two attempts leave the undo count at 1.
    service().undoApply([&](bool ok) { undone = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return undone.has_value(); }, 5000));
    EXPECT_TRUE(*undone);
    EXPECT_FALSE(service().applied().has_value());
    EXPECT_EQ(metrics.metrics().undos, 1);
}

TEST_F(QuickAssistServiceTest, TheGuardRefusesOrHoldsBackWhatMustNotLeave)
{
    // A made-up key in a shape the guard takes for a secret. It is used in the text, in the
    // surroundings and with the guard off.
    const QString key = QStringLiteral("sk-abcdefghijklmnopqrstuvwx1234");
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> role;
        QString bundle;
        QString failure; // empty: held for the user's answer
    };
    // Each case trips a different rule. The first is refused for its role, the next two for their
    // application although "nota" is harmless, and the fourth for holding only spaces. The last is
    // not refused but held back for its text.
    const Case cases[] = {
        {"password field", QStringLiteral("hunter2"), QuickAssistCapture::kPasswordRole, QStringLiteral("org.gnome.gedit"),
         QStringLiteral("Isto é um campo de senha. O Quick Assist não lê esse conteúdo.")},
        {"password manager", QStringLiteral("nota"), std::nullopt, QStringLiteral("org.keepassxc.KeePassXC"),
         QStringLiteral("Este é um gerenciador de senhas. O Quick Assist não envia conteúdo daqui.")},
        {"keyring manager", QStringLiteral("nota"), std::nullopt, QStringLiteral("org.gnome.seahorse.Application"),
         QStringLiteral("Este é um gerenciador de senhas. O Quick Assist não envia conteúdo daqui.")},
        {"nothing to work on", QStringLiteral("  "), std::nullopt, QStringLiteral("org.gnome.gedit"),
         QStringLiteral("Não há conteúdo para trabalhar. Descreva o que você quer escrever.")},
        {"a secret", QStringLiteral("a chave é ") + key, std::nullopt, QStringLiteral("org.gnome.gedit"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capture.text = c.text;
        capture.elementRole = c.role;
        capture.source->bundleID = c.bundle;
        // Starts a new session for each case, because the capture is taken at the start and
        // changing the fields later would not reach it.
        start();
        service().run(QuickAssistAction::fix);
        if (c.failure.isEmpty()) {
            // A held request raises a prompt and leaves the phase at ready, so no failure is shown
            // while the user decides.
            ASSERT_TRUE(service().sensitivePrompt().has_value());
            EXPECT_TRUE(service().sensitivePrompt()->message.startsWith(QStringLiteral("Este conteúdo parece conter ")));
            EXPECT_EQ(service().phase(), QuickAssistPhase::ready());
        } else {
            EXPECT_EQ(service().phase(), QuickAssistPhase::failed(c.failure));
        }
        // The count is never reset, so zero after each case means none so far has reached the
        // model.
        EXPECT_EQ(fake.requestCount(), 0);
    }

    // Agreeing sends the text and its surroundings without the secret.
    capture.context = QuickAssistContext{QStringLiteral("antes ") + key + u' ', {}, QuickAssistContext::Kind::textField};
    // The selected text is harmless now and the key stands only in the context, so the prompt that
    // follows shows that surroundings are examined too.
    capture.text = QStringLiteral("melhore isto");
    start();
    service().run(QuickAssistAction::improve);
    ASSERT_TRUE(service().sensitivePrompt().has_value());
    fake.enqueue(OllamaFake::chatStream({QStringLiteral("ok")}));
    // Agreeing resumes the held action by itself; run() is not called again, and exactly one
    // request results.
    service().confirmSensitivePrompt();
    waitIdle();
    ASSERT_EQ(fake.requestCount(), 1);
    EXPECT_FALSE(lastSent().contains(key));
    EXPECT_TRUE(lastSent().contains(QStringLiteral("[oculto]")));

    // With the guard off the text goes as it is.
    config.setText("quickAssistSensitiveGuard", QStringLiteral("false"));
    capture.text = QStringLiteral("a chave é ") + key;
    // Without its context the capture holds the key only in the selected text, so finding it in
    // the request proves that this text went out unmasked.
    capture.context.reset();
    start();
    fake.enqueue(OllamaFake::chatStream({QStringLiteral("ok")}));
    service().run(QuickAssistAction::fix);
    waitIdle();
    EXPECT_TRUE(lastSent().contains(key));
}

TEST_F(QuickAssistServiceTest, RejectingAndLearningFromRepeatedChips)
{
    config.setText("quickAssistLearnPreferences", QStringLiteral("true"));
    start();
    // Sets one standing reply, which serves all three requests below, instead of queueing one for
    // each.
    fake.setReplyText(QStringLiteral("===PROPOSTA===\nTexto"));
    service().run(QuickAssistAction::fix);
    waitIdle();
    const QuickAssistFollowUp shorter = *QuickAssistFollowUp::byId(QStringLiteral("shorter"));
    service().run(shorter);
    waitIdle();
    // The second use of the same chip is what makes the wish a repeated one. Follow-ups add to the
    // turns of the session, giving three with the first fix.
    service().run(shorter);
    waitIdle();
    ASSERT_EQ(service().turns().size(), 3);

    service().rejectCurrentSuggestion();
    // A suggestion can be rejected once: the flag is set, a further rejection is no longer offered
    // and one bad outcome is stored.
    EXPECT_TRUE(service().rejectedCurrentSuggestion());
    EXPECT_FALSE(service().canRejectSuggestion());
    EXPECT_EQ(outcomes.badCount(), 1);

    bool applied = false;
    service().applyToSource(false, [&](bool ok) { applied = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 5000));
    // The rejected text could still be applied, and the offer to remember the repeated wish is
    // there once it has been.
    ASSERT_TRUE(service().learningSuggestion().has_value());
    EXPECT_EQ(service().learningSuggestion()->message,
              QStringLiteral("Você pediu “Mais curto” mais de uma vez no Gedit. Usar como padrão aqui?"));
    service().acceptLearningSuggestion();
    // Accepting stores the chip's label as guidance under the source's application id, while the
    // messages use its display name.
    EXPECT_EQ(profiles.profile(QStringLiteral("org.gnome.gedit"))->guidance, QStringLiteral("Mais curto"));
    EXPECT_EQ(service().toast(), QStringLiteral("Preferência salva para Gedit"));

    // The session used its result: closing it counts no abandonment.
    service().endSession();
    EXPECT_EQ(metrics.metrics().sessionsAbandoned, 0);
}

TEST_F(QuickAssistServiceTest, AnOcrSessionCopiesItsResultAndCannotBeUndone)
{
    ocr = ScreenOCR::Result{QStringLiteral("Erro 42 no servidor"), {}, true};
    // The picker has to be set before the session starts. It answers at once with a tiny picture
    // whose content is irrelevant, because the recognise lambda returns the prepared result.
    service().setRegionPicker(
        [](const QuickAssistService::RegionDone &done) { done(QImage(4, 4, QImage::Format_RGB32), {}); });
    std::optional<bool> started;
    service().startOCRSession([&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
    EXPECT_TRUE(*started);
    EXPECT_EQ(service().phase(), QuickAssistPhase::ready());
    // Text read off the screen has no field to be pasted back into, so applying can only copy.
    EXPECT_EQ(service().applyMode(), QuickAssistApplyMode::copyOnly);
    EXPECT_EQ(service().intent().origin, QuickAssistOrigin::screenText);

    fake.enqueue(OllamaFake::chatStream({QStringLiteral("===PROPOSTA===\nErro 42 no servidor.")}));
    service().run(QuickAssistAction::fix);
    waitIdle();
    bool applied = false;
    service().applyToSource(false, [&](bool ok) { applied = ok; });
    // Copying is answered during the call, so no wait is needed here. The paste list must stay
    // empty.
    EXPECT_TRUE(applied);
    EXPECT_EQ(copied, QStringList{QStringLiteral("Erro 42 no servidor.")});
    EXPECT_EQ(service().toast(), QStringLiteral("Copiado"));
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_EQ(outcomes.examples().size(), 0); // a copy is not graded
    bool undone = true;
    service().undoApply([&](bool ok) { undone = ok; });
    EXPECT_FALSE(undone);

    // A cancelled selection answers false and leaves the session capturing.
    service().setRegionPicker([](const QuickAssistService::RegionDone &done) { done(std::nullopt, {}); });
    // Cleared so that the next wait cannot be satisfied by the answer of the session before.
    started.reset();
    service().startOCRSession([&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
    EXPECT_FALSE(*started);
    EXPECT_EQ(service().phase(), QuickAssistPhase::capturing());

    // A screen that cannot be read here fails the session with the reason, to be shown.
    service().setRegionPicker(
        [](const QuickAssistService::RegionDone &done) { done(std::nullopt, QStringLiteral("sem portal")); });
    started.reset();
    service().startOCRSession([&](bool ok) { started = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 5000));
    // The answer is true although reading failed: it says that there is a session to show, and the
    // phase carries the reason.
    EXPECT_TRUE(*started);
    EXPECT_EQ(service().phase(), QuickAssistPhase::failed(QStringLiteral("sem portal")));
}

} // namespace
} // namespace orv
