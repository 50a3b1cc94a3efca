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
#include "support/InMemorySecretStore.h"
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

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace quick_assist_view_tests {

// Answers every request with `reply`, streamed in two pieces.
class CannedProvider : public LLMProvider {
public:
    explicit CannedProvider(QString reply) : m_reply(std::move(reply)) {}
    QString id() const override { return u"ollama"_s; }
    QString displayName() const override { return u"Ollama"_s; }
    LLMResult<AgentPlan> generatePlan(const AgentInput &, const CancellationToken &) const override
    {
        return std::unexpected(LLMError::invalidResponse());
    }
    LLMResult<QString> sendRaw(const QList<ChatMessage> &, const CancellationToken &) const override { return m_reply; }
    LLMResult<QString> sendRawStreaming(const QList<ChatMessage> &, const ChunkCallback &onChunk,
                                        const CancellationToken &) const override
    {
        if (onChunk) {
            onChunk(m_reply.left(m_reply.size() / 2));
            onChunk(m_reply);
        }
        return m_reply;
    }

private:
    QString m_reply;
};

struct Panel {
    QTemporaryDir dir;
    OrvPersistence persistence{dir.path()};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    StoreWriter writer;
    LLMSession session{LLMSession::Configuration{}};
    QuickAssistProfileStore profiles{dir.path(), writer};
    QuickAssistOutcomeStore outcomes{dir.path(), writer};
    QuickAssistRecentsStore recents{dir.path(), writer};
    QuickAssistMetricsStore metrics{dir.path(), writer, [] { return false; }};
    QuickAssistCapture capture;
    QString reply = u"===REVISAO===\nTroquei uma palavra.\n===PROPOSTA===\nBom dia a todos."_s;
    QStringList copied;
    bool trusted = true;
    std::unique_ptr<QuickAssistService> service;
    std::unique_ptr<QuickAssistController> controller;

    Panel()
    {
        QuickAssistService::Platform platform;
        platform.capture = [this] { return capture; };
        platform.copy = [this](const QString &text) { copied.append(text); };
        platform.paste = [](const QString &, const std::optional<QuickAssistSource> &, bool) { return true; };
        platform.makeProvider = [this](ProviderType, const QString &) -> std::unique_ptr<LLMProvider> {
            return std::make_unique<CannedProvider>(reply);
        };
        service = std::make_unique<QuickAssistService>(
            QuickAssistService::Services{config, session, profiles, outcomes, recents, metrics, platform});
        controller = std::make_unique<QuickAssistController>(QuickAssistController::Environment{
            *service, config, recents, nullptr, [this] { return trusted; }, {},
            [] { return QList<QRectF>{QRectF(0, 0, 1440, 875)}; }, [] { return QPointF(10, 10); }});
    }

    QuickAssistView &view() { return controller->panel()->view(); }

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
        return QTest::qWaitFor(done, 5000);
    }
};

TEST(QuickAssistPanelView, AMissingGrantShowsOnlyTheRepairCardAndTheFooter)
{
    Panel p;
    p.trusted = false;
    p.controller->trigger();
    ASSERT_NE(p.controller->panel(), nullptr);
    EXPECT_TRUE(p.controller->panel()->isVisible());
    EXPECT_NE(p.shown<AccessibilityRepairCard>(u"accessibilityRepairCard"_s), nullptr);
    EXPECT_EQ(p.shown(u"quickAssistResultBox"_s), nullptr);
    EXPECT_EQ(p.shown(u"quickAssistChip.write"_s), nullptr);
    EXPECT_NE(p.shown(u"quickAssistInstruction"_s), nullptr);
    EXPECT_FALSE(p.controller->isStarting());
}

TEST(QuickAssistPanelView, ClosingSavesTheFrameAndAPresentationResetsTheViewsOwnStates)
{
    Panel p;
    p.controller->present();
    QuickAssistPanel *panel = p.controller->panel();
    ASSERT_NE(panel, nullptr);
    // Placed a little above the middle of the only screen.
    EXPECT_EQ(panel->geometry(), QRect(400, 143, 640, 500));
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
    EXPECT_TRUE(p.view().instruction().isEmpty());
    EXPECT_FALSE(p.view().showOriginalCapture());
}

TEST(QuickAssistPanelView, EscapeClosesThePanelLikeTheHotKey)
{
    Panel p;
    p.controller->present();
    QTest::keyClick(p.controller->panel(), Qt::Key_Escape);
    EXPECT_FALSE(p.controller->panel()->isVisible());
}

} // namespace quick_assist_view_tests
