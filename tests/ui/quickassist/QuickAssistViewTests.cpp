// The Quick Assist panel offscreen, over a real service whose capture, provider and
// clipboard are small fakes: what each state shows, which chips are enabled, the draft
// with its diff, the reset on a new presentation, and the controller's frame and close.
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/QuickAssistSettings.h"
#include "config/StoreWriter.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/ScreenshotPortal.h"
#include "support/InMemorySecretStore.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"
#include "ui/quickassist/QuickAssistController.h"
#include "ui/quickassist/QuickAssistPanel.h"
#include "ui/quickassist/QuickAssistPanelGeometry.h"
#include "ui/quickassist/QuickAssistView.h"
#include "ui/settings/AccessibilityRepairCard.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace quick_assist_view_tests {

// While closed, the model holds its answer back; opening it, or a cancellation, lets it go.
class AnswerGate {
public:
    void close()
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
    }
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    // Blocks the calling thread until the gate is open or the request is cancelled; an open gate
    // lets it straight through. Cancellation alone would not wake the wait, so a callback does it
    // for as long as wake lives.
    void pass(const CancellationToken &cancel)
    {
        // Registered before m_lock is taken, because the callback takes that lock too: should it
        // run at once in this thread with the lock held, it would block for ever.
        const auto wake = cancel.onCancel([this] {
            // Without the lock the wake-up could fall between the waiter's test of its condition
            // and its going to sleep, and be lost.
            std::lock_guard guard(m_lock);
            m_changed.notify_all();
        });
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return !m_closed || cancel.isCancelled(); });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Starts open, so tests that never touch the gate are not held up.
    bool m_closed = false;
};

// Answers every request with `reply`, streamed in two pieces.
class CannedProvider : public LLMProvider {
public:
    CannedProvider(QString reply, AnswerGate *hold) : m_reply(std::move(reply)), m_hold(hold) {}
    QString id() const override { return u"ollama"_s; }
    QString displayName() const override { return u"Ollama"_s; }
    LLMResult<AgentPlan> generatePlan(const AgentInput &, const CancellationToken &) const override
    {
        return std::unexpected(LLMError::invalidResponse());
    }
    LLMResult<QString> sendRaw(const QList<ChatMessage> &, const CancellationToken &) const override { return m_reply; }
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &, const ChunkCallback &onChunk,
                                        const CancellationToken &cancel) const override
    {
        // A null gate means no holding back. Cancellation just ends the wait: the full reply is
        // still sent and returned.
        if (m_hold)
            m_hold->pass(cancel);
        if (onChunk) {
            // The pieces are cumulative: the second is the whole text so far, not the rest. With
            // the default reply of 66 characters the first piece is 33 long and ends in the
            // review, before the proposal's marker has arrived.
            onChunk(m_reply.left(m_reply.size() / 2));
            onChunk(m_reply);
        }
        return m_reply;
    }

private:
    QString m_reply;
    AnswerGate *m_hold = nullptr;
};

bool isRunningNow(const QuickAssistService &s)
{
    return s.phase().is(QuickAssistPhase::Kind::running);
}

// A complete Quick Assist over fakes. Tests set the plain fields, then drive the controller.
// Members are destroyed in reverse order, so the controller goes first, then the service, and only
// then the gate, the stores and the folder they use.
struct Panel {
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    LLMSession session{LLMSession::Configuration{}};
    QuickAssistProfileStore profiles{dir.path(), writer};
    QuickAssistOutcomeStore outcomes{dir.path(), writer};
    QuickAssistRecentsStore recents{dir.path(), writer};
    QuickAssistMetricsStore metrics{dir.path(), writer, [] { return false; }};
    QuickAssistCapture capture;
    QString reply = u"===REVISAO===\nTroquei uma palavra.\n===PROPOSTA===\nBom dia a todos."_s;
    QStringList copied;
    // Written from the write-back's worker thread.
    QStringList pasted;
    std::atomic<int> requests{0};
    bool trusted = true;
    // The session type, and what the desktop's screenshot portal answers there.
    bool wayland = false;
    QString portalFailure;
    // While set, the model holds its answer back.
    AnswerGate hold;
    std::unique_ptr<QuickAssistService> service;
    std::unique_ptr<QuickAssistController> controller;

    Panel()
    {
        QuickAssistService::Platform platform;
        // Read when a capture runs, so a test must fill the capture field before it triggers the
        // panel.
        platform.capture = [this] { return capture; };
        platform.copy = [this](const QString &text) { copied.append(text); };
        // Records the text instead of writing to another window, with a mark at the end when it is
        // also to be submitted. Returning true reports success.
        platform.paste = [this](const QString &text, const std::optional<QuickAssistSource> &, bool submit) {
            pasted.append(text + (submit ? u"⏎"_s : QString()));
            return true;
        };
        platform.makeProvider = [this](ProviderType, const QString &) -> std::unique_ptr<LLMProvider> {
            ++requests;
            return std::make_unique<CannedProvider>(reply, &hold);
        };
        service = std::make_unique<QuickAssistService>(
            QuickAssistService::Services{config, session, profiles, outcomes, recents, metrics, platform});
        // One screen of 1440 by 875 and a fixed point on it make the panel's first position
        // predictable. The last callback answers before it returns, with no image, so a screenshot
        // try is over once triggerOCR() returns.
        controller = std::make_unique<QuickAssistController>(QuickAssistController::Environment{
            *service, config, recents, nullptr, [this] { return trusted; }, {},
            [] { return QList<QRectF>{QRectF(0, 0, 1440, 875)}; }, [] { return QPointF(10, 10); },
            std::chrono::milliseconds(200), [this] { return wayland; },
            [this](std::function<void(QImage, QString)> done) { done(QImage(), portalFailure); }});
    }

    // The panel is made on the first opening, so this must not be called before one.
    QuickAssistView &view() { return controller->panel()->view(); }

    // Finds a widget by name and returns it only if it would show in the panel, else null without
    // a failure, so it serves for checks of absence too. Pending deletions and events are handled
    // first, so that widgets already replaced are not found.
    template <typename W = QWidget>
    W *shown(const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        for (W *w : controller->panel()->findChildren<W *>(name)) {
            if (w->isVisibleTo(controller->panel()))
                return w;
        }
        return nullptr;
    }

    // Runs until `done` holds (the service works off the GUI thread).
    bool waitFor(const std::function<bool()> &done)
    {
        // Events keep being handled while it waits, which answers from worker threads depend on.
        // After 5 seconds it gives up and returns false, so callers assert on the result.
        return QTest::qWaitFor(done, 5000);
    }
};

TEST(QuickAssistPanelView, AMissingGrantShowsOnlyTheRepairCardAndTheFooter)
{
    Panel p;
    p.trusted = false;
    // Without the grant the panel opens within this call, with no capture to wait for.
    p.controller->trigger();
    ASSERT_NE(p.controller->panel(), nullptr);
    EXPECT_TRUE(p.controller->panel()->isVisible());
    EXPECT_NE(p.shown<AccessibilityRepairCard>(u"accessibilityRepairCard"_s), nullptr);
    EXPECT_EQ(p.shown(u"quickAssistResultBox"_s), nullptr);
    EXPECT_EQ(p.shown(u"quickAssistChip.write"_s), nullptr);
    EXPECT_NE(p.shown(u"quickAssistInstruction"_s), nullptr);
    EXPECT_FALSE(p.controller->isStarting());
}

// The first position follows from the fake screen: (1440 - 640) / 2 = 400 across, and 143 down,
// where exact centring would give (875 - 500) / 2 = 187.5.
TEST(QuickAssistPanelView, ClosingSavesTheFrameAndAPresentationResetsTheViewsOwnStates)
{
    Panel p;
    p.controller->present();
    QuickAssistPanel *panel = p.controller->panel();
    ASSERT_NE(panel, nullptr);
    // Placed a little above the middle of the only screen.
    EXPECT_EQ(panel->geometry(), QRect(400, 143, 640, 500));
    // Leaves a half-typed text and an opened original behind, the states that the second
    // presentation has to clear.
    QTest::keyClicks(p.view().instructionField(), u"meio digitado"_s);
    p.view().setShowOriginalCapture(true);
    panel->setGeometry(100, 100, 700, 520);
    p.controller->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(QuickAssistPanelGeometry::decode(p.config.get(Settings::quickAssistPanelFrame)),
              QRectF(100, 100, 700, 520));

    p.controller->present();
    EXPECT_EQ(p.controller->panel(), panel); // the same panel, kept
    EXPECT_EQ(panel->geometry(), QRect(100, 100, 700, 520));
    // The panel and its view are the same objects as before, so these are clear because present()
    // reset them.
    EXPECT_TRUE(p.view().instruction().isEmpty());
    EXPECT_FALSE(p.view().showOriginalCapture());
}

// A capture that failed without answering used to leave every later start refused.
TEST(QuickAssistPanelView, AStartWhoseCaptureNeverAnswersStopsBlockingTheHotKey)
{
    Panel p;
    bool fail = true;
    p.capture.text = u"texto"_s;
    // A second service over the same stores, with a capture that throws while fail is set. The
    // lambdas refer to fail and p, so both are declared before it.
    auto service = std::make_unique<QuickAssistService>(QuickAssistService::Services{
        p.config, p.session, p.profiles, p.outcomes, p.recents, p.metrics, [&] {
            QuickAssistService::Platform pl;
            pl.capture = [&]() -> QuickAssistCapture {
                if (fail)
                    throw std::runtime_error("capture broke");
                return p.capture;
            };
            return pl;
        }()});
    test::ManualTimerSource timers;
    // Has a 100 ms limit for a start, measured by the manual timers. Two steps of 50 show both
    // sides of it: at 50 the start still blocks, at 100 it is given up.
    QuickAssistController controller(QuickAssistController::Environment{
        *service, p.config, p.recents, nullptr, [] { return true; }, {}, {}, {}, std::chrono::milliseconds(100), {}, {},
        &timers});
    controller.trigger();
    QThreadPool::globalInstance()->waitForDone(); // the capture ran and broke
    QCoreApplication::processEvents();
    timers.advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(controller.isStarting());
    EXPECT_EQ(controller.panel(), nullptr);
    timers.advance(std::chrono::milliseconds(50));
    ASSERT_FALSE(controller.isStarting());
    fail = false;
    controller.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.panel() && controller.panel()->isVisible(); }, 2000));
}

TEST(QuickAssistPanelView, EscapeClosesThePanelLikeTheHotKey)
{
    Panel p;
    p.controller->present();
    // Sent to the panel itself, not to a field in it. The panel is hidden and kept, so it can
    // still be asked afterwards.
    QTest::keyClick(p.controller->panel(), Qt::Key_Escape);
    EXPECT_FALSE(p.controller->panel()->isVisible());
}

// A capture as it comes from text marked in an editor. targetIsEditable decides which button
// leads: written back and sent when true, copied when false.
QuickAssistCapture selection(const QString &text)
{
    QuickAssistCapture c;
    c.text = text;
    c.origin = QuickAssistOrigin::selection;
    c.hasSelection = true;
    c.targetIsEditable = true;
    c.source = QuickAssistSource{u"Editor de Texto"_s, u"org.gnome.TextEditor"_s, u"notas.txt"_s, 42, 0, {}, {}};
    return c;
}

TEST(QuickAssistPanelView, ASelectionOpensWithItsRewriteAsAnEditableDraftAndItsDiff)
{
    Panel p;
    p.capture = selection(u"Bom dia a todo mundo"_s);
    p.controller->trigger();
    // The opening action starts by itself for a selection. The answer in the service and the
    // editor in the panel are waited for separately, since the second may follow the first.
    ASSERT_TRUE(p.waitFor([&] { return !p.service->turns().isEmpty(); }));
    ASSERT_TRUE(p.waitFor([&] { return p.shown<QTextEdit>(u"quickAssistDraft"_s) != nullptr; }));
    EXPECT_FALSE(p.controller->isStarting());
    EXPECT_EQ(p.shown<QLabel>(u"quickAssistHeaderTitle"_s)->text(), u"Editor de Texto"_s);
    EXPECT_EQ(p.shown<QLabel>(u"quickAssistCaption"_s)->text(), u"RASCUNHO"_s);
    EXPECT_EQ(p.view().draftEditor()->toPlainText(), u"Bom dia a todos."_s);
    EXPECT_NE(p.shown(u"quickAssistEditHint"_s), nullptr);
    EXPECT_TRUE(p.shown<QPushButton>(u"quickAssistApply"_s)->isEnabled());
    EXPECT_NE(p.shown(u"quickAssistOriginalStrip"_s), nullptr);

    // The word diff marks what the proposal took out and put in.
    auto *toggle = p.shown<QPushButton>(u"quickAssistDiffToggle"_s);
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    auto *diff = p.shown<QTextEdit>(u"quickAssistDiff"_s);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->toPlainText(), u"Bom dia a todo mundotodos."_s);

    // An edit is what will be applied; "Restaurar proposta" brings the proposal back.
    p.view().draftEditor()->setPlainText(u"Bom dia, pessoal."_s);
    // The edit reaches the service within setPlainText(), with no typing pause to wait for.
    EXPECT_EQ(p.service->draft(), u"Bom dia, pessoal."_s);
    auto *restore = p.shown<QPushButton>(u"quickAssistRestore"_s);
    ASSERT_NE(restore, nullptr);
    restore->click();
    EXPECT_EQ(p.service->draft(), u"Bom dia a todos."_s);
    EXPECT_EQ(p.shown<QLabel>(u"quickAssistToast"_s)->text(), u"Proposta restaurada"_s);
}

TEST(QuickAssistPanelView, WhileARequestRunsEveryControlThatStartsOneIsDisabled)
{
    Panel p;
    p.capture = selection(u"Bom dia a todo mundo"_s);
    p.controller->trigger();
    // The opening action ran and answered.
    ASSERT_TRUE(p.waitFor([&] { return p.service->phase().is(QuickAssistPhase::Kind::done); }));
    QPushButton *chip = nullptr;
    ASSERT_TRUE(p.waitFor([&] { return (chip = p.shown<QPushButton>(u"quickAssistChip.fix"_s)) != nullptr; }));
    EXPECT_TRUE(chip->isEnabled());
    // Closed before the click, so the request cannot finish until the checks on the running state
    // are done.
    p.hold.close();
    chip->click();
    ASSERT_TRUE(isRunningNow(*p.service));
    for (QPushButton *b : p.controller->panel()->findChildren<QPushButton *>()) {
        if (b->isVisibleTo(p.controller->panel()) && b->objectName().startsWith(u"quickAssistChip."_s)) {
            EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
        }
    }
    EXPECT_FALSE(p.shown<QPushButton>(u"quickAssistMore"_s)->isEnabled());
    EXPECT_NE(p.shown(u"quickAssistStop"_s), nullptr);
    EXPECT_EQ(p.shown<QLabel>(u"quickAssistCaption"_s)->text(), u"ESCREVENDO"_s);
    QTest::keyClicks(p.view().instructionField(), u"mais curto"_s);
    // A submit() during a run must neither send nor clear the field.
    p.view().submit();
    EXPECT_EQ(p.view().instruction(), u"mais curto"_s); // kept while the answer streams
    p.hold.open();
    ASSERT_TRUE(p.waitFor([&] { return !isRunningNow(*p.service); }));
    // Looked up anew on every try: the row may have been rebuilt, and the earlier pointer may be
    // gone.
    ASSERT_TRUE(p.waitFor([&] {
        QPushButton *fix = p.shown<QPushButton>(u"quickAssistChip.fix"_s);
        return fix && fix->isEnabled();
    }));
}

struct CtrlReturnCase {
    const char *name;
    bool editable;
    QuickAssistAction action; // run after the opening
};

class CtrlReturn : public ::testing::TestWithParam<CtrlReturnCase> {};

// Ctrl+Return used to close a copy-only panel without its "Copiado", with a second
// request behind it; it is the prominent button's key and nothing else.
TEST_P(CtrlReturn, RunsTheProminentButtonOnceWithTheLastActionsOutcome)
{
    Panel p;
    p.capture = selection(u"Bom dia a todo mundo"_s);
    p.capture.targetIsEditable = GetParam().editable;
    p.controller->trigger();
    ASSERT_TRUE(p.waitFor([&] { return p.controller->panel() && p.controller->panel()->isVisible(); }));
    ASSERT_TRUE(p.waitFor([&] { return !isRunningNow(*p.service); }));
    // Taken as a starting count, so the test does not depend on how many requests the opening
    // made.
    const int opening = p.requests.load();
    p.service->run(GetParam().action);
    // The count is checked together with the phase; the phase alone could still read as idle
    // before the new run has begun.
    ASSERT_TRUE(p.waitFor([&] { return p.requests.load() == opening + 1 && !isRunningNow(*p.service); }));
    // The key answers in the panel's window, once the window has the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.controller->panel()));
    QLineEdit *field = p.view().instructionField();
    // A half-typed instruction stays: the key applies the result, it does not send.
    QTest::keyClicks(field, u"mais curto"_s);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    if (GetParam().action == QuickAssistAction::explain) {
        // Nothing to apply: the key does nothing, and sends no request either.
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.copied.isEmpty());
        EXPECT_TRUE(p.controller->panel()->isVisible());
        EXPECT_EQ(field->text(), u"mais curto"_s);
    } else if (GetParam().editable) {
        // "Enviar": written and sent in the source, the panel closes.
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->panel()->isVisible(); }));
        // Written on a worker thread, so it is read only after the panel has closed. The mark at
        // the end shows that submitting was asked for.
        EXPECT_EQ(p.pasted, QStringList{u"Bom dia a todos.⏎"_s});
        ASSERT_EQ(p.outcomes.examples().size(), 1);
        EXPECT_EQ(p.outcomes.examples().first().action, u"Corrigir"_s);
    } else {
        // "Copiar": copied with its toast, the panel stays, no grade.
        ASSERT_TRUE(p.waitFor([&] { return p.service->toast() == u"Copiado"_s; }));
        EXPECT_EQ(p.copied, QStringList{u"Bom dia a todos."_s});
        EXPECT_TRUE(p.controller->panel()->isVisible());
        EXPECT_EQ(p.shown<QLabel>(u"quickAssistToast"_s)->text(), u"Copiado"_s);
        EXPECT_TRUE(p.pasted.isEmpty());
        EXPECT_TRUE(p.outcomes.examples().isEmpty());
        EXPECT_EQ(field->text(), u"mais curto"_s);
    }
    // Holds for all three cases: the one extra request is the run above, and the key added none.
    EXPECT_EQ(p.requests.load(), opening + 1);
}

INSTANTIATE_TEST_SUITE_P(QuickAssistPanelView, CtrlReturn,
                         ::testing::Values(CtrlReturnCase{"writing_mode_sends", true, QuickAssistAction::fix},
                                           CtrlReturnCase{"copy_only_copies", false, QuickAssistAction::fix},
                                           CtrlReturnCase{"nothing_to_apply", false, QuickAssistAction::explain}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QuickAssistPanelView, KeysReadAsThisKeyboardTypesThem)
{
    Panel p;
    p.capture = selection(u"Bom dia a todo mundo"_s);
    p.controller->trigger();
    ASSERT_TRUE(p.waitFor([&] { return p.service->phase().is(QuickAssistPhase::Kind::done); }));
    QCoreApplication::processEvents();
    QStringList texts{p.view().instructionField()->placeholderText()};
    // Hidden widgets are included as well, so a text that shows up in another state is checked
    // too.
    for (QWidget *w : p.controller->panel()->findChildren<QWidget *>()) {
        texts.append(w->toolTip());
        if (auto *b = qobject_cast<QPushButton *>(w))
            texts.append(b->text());
        if (auto *l = qobject_cast<QLabel *>(w))
            texts.append(l->text());
    }
    // A line break between texts keeps two neighbours from forming a match together.
    const QString all = texts.join(u'\n');
    for (const QChar glyph : {u'⌘', u'⌥', u'⌃', u'⇧', u'⏎'})
        EXPECT_FALSE(all.contains(glyph)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"Ctrl+Return enviar · Ctrl+Shift+Return substituir"_s));
    EXPECT_TRUE(all.contains(u"Ctrl+Alt+1"_s));
}

// On Wayland the screen OCR used to do nothing at all, from the hot key or the tray.
TEST(QuickAssistPanelView, WithoutAScreenshotPortalTheScreenOcrSaysWhy)
{
    Panel p;
    p.wayland = true;
    p.portalFailure = ScreenshotPortal::unavailableText();
    p.controller->triggerOCR();
    ASSERT_TRUE(p.waitFor([&] { return p.controller->panel() && p.controller->panel()->isVisible(); }));
    EXPECT_FALSE(p.controller->isStarting());
    EXPECT_EQ(p.service->phase(), QuickAssistPhase::failed(ScreenshotPortal::unavailableText()));
    QWidget *error = p.shown(u"quickAssistError"_s);
    ASSERT_NE(error, nullptr);
    // The second label in the box carries the message; value(1) is null if there are fewer, which
    // the next line catches.
    QLabel *text = error->findChildren<QLabel *>().value(1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), ScreenshotPortal::unavailableText());

    // Cancelled in the desktop's picker: nothing opens, the next try is taken.
    p.controller->close();
    // An empty reason together with a null image is how the fake portal says the user cancelled.
    p.portalFailure.clear();
    p.controller->triggerOCR();
    EXPECT_FALSE(p.controller->isStarting());
    EXPECT_FALSE(p.controller->panel()->isVisible());
}

} // namespace quick_assist_view_tests
