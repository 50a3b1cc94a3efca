// The transcription banner as a person sees it, offscreen: nothing while idle, the
// running card with the file's place in its batch, the ready card (with or without a
// review), the failure card, and what each button does.
#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "media/TranscriptionJobController.h"
#include "support/InMemorySecretStore.h"
#include "support/fakes/OpenAIFake.h"
#include "ui/base/ElidedLabel.h"
#include "ui/media/TranscriptionBannerView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Drives a real TranscriptionJobController with a scripted runner and reads the banner through
// child widgets found by object name. finish() starts a batch and pumps the event loop until the
// queue's status leaves running, after which the tests compare the title, the detail, the message
// and the visible buttons. Button presses come back through the banner's callbacks, which fill
// opened, revealed and settingsOpened. The members build on one another from writer to banner, so
// their declaration order is also their construction order, and the banner goes first at teardown.
// The last test stands apart from the fixture and runs the real pipeline against a fake OpenAI
// server.
class TranscriptionBanner : public ::testing::Test {
protected:
    // "<file>.txt" at once; a name holding "falha" fails as the pipeline's refusals do,
    // one holding "erro" as a later step does, one holding "espera" waits for release.
    TranscriptionJobController::Runner runner()
    {
        // The lambda captures the fixture and reads mutex, released and release, which is why
        // those are declared before queue and so outlive it. It has to run away from the test's
        // thread: a file held by "espera" blocks it while the test goes on pumping events.
        return [this](const QString &path, TranscriptionEngine, const MediaTranscriptionPipeline::Progress &progress,
                      const CancellationToken &) -> std::expected<MediaTranscriptionPipeline::Outcome, TranscriptionError> {
            // Reported before the wait below, so a held file has already announced its step.
            progress({TranscriptionStep::Kind::transcribingChunk, 1, 1, {}});
            // The predicate covers a release that was set before the wait began as well as
            // spurious wake-ups. The cancellation token is ignored, so cancelling does not wake a
            // held file; setting release and notifying does.
            if (path.contains(u"espera"_s)) {
                std::unique_lock lock(mutex);
                released.wait(lock, [this] { return release; });
            }
            if (path.contains(u"falha"_s))
                return std::unexpected(TranscriptionError{TranscriptionError::Kind::missingAPIKey, {}});
            // 600 characters make a cut visible: the failure test expects all of them on the card.
            if (path.contains(u"erro"_s))
                return std::unexpected(TranscriptionError{TranscriptionError::Kind::failed, QString(600, u'e')});
            // "/m/revisar.wav" gives "/m/revisar.wav.txt" with true, which the ready card turns
            // into its "revise trechos" title. Other names give false.
            return MediaTranscriptionPipeline::Outcome{path + u".txt"_s, path.contains(u"revisar"_s)};
        };
    }
    // Blocks the test until the batch ends or five seconds pass. The assertion at the end leaves
    // this helper alone, so a caller carries on with its own checks after a timeout.
    void finish(const QStringList &paths)
    {
        queue.start(paths);
        QDeadlineTimer deadline(5000);
        // The queue's status moves on while events are processed, so sleeping here instead would
        // leave it at running.
        while (queue.status().kind == TranscriptionStatus::Kind::running && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_NE(queue.status().kind, TranscriptionStatus::Kind::running);
    }
    // findChild gives null when no child has both that type and that name. The helpers below use
    // the result without a check, so the names they are given must exist in the banner.
    template <typename T>
    T *child(const char *name) const
    {
        return banner.findChild<T *>(QString::fromLatin1(name));
    }
    // isHidden looks at the widget's own state, not at whether its ancestors are on screen.
    bool shown(const char *name) const { return !child<QWidget>(name)->isHidden(); }
    QString title() const { return child<QLabel>("transcriptionBannerTitle")->text(); }
    QString detail() const { return child<ElidedLabel>("transcriptionBannerDetail")->fullText(); }

    // Guards release, which the test sets on its thread and the runner reads on another.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    // The second argument answers nullopt for whichever engine is asked about, and the scripted
    // runner stands in for the pipeline, so no key or network is needed.
    TranscriptionJobController queue{config, [](TranscriptionEngine) { return std::optional<QString>(); }, runner()};
    QStringList opened;
    QStringList revealed;
    int settingsOpened = 0;
    // The callbacks record instead of acting, so a test can compare exactly which paths a button
    // passed on.
    TranscriptionBannerView banner{queue,
                                   {[this](const QString &p) { opened.append(p); },
                                    [this](const QString &p) { revealed.append(p); }, [this] { ++settingsOpened; }}};
};

TEST_F(TranscriptionBanner, RunningCardShowsThePlaceInTheBatchAndCancels)
{
    EXPECT_TRUE(banner.isHidden()); // idle: no card, no space
    // a.mp3 finishes at once and espera.mov holds the runner, so the batch stays at two of three
    // for as long as the checks need.
    queue.start({u"/m/a.mp3"_s, u"/m/espera.mov"_s, u"/m/c.mp3"_s});
    QDeadlineTimer deadline(5000);
    // Waits for the title rather than the status, because the status is running from the first
    // file on.
    while (!title().contains(u"(2/3)"_s) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The title carries the file's name without its folder.
    EXPECT_EQ(title(), u"Transcrevendo espera.mov (2/3)"_s);
    EXPECT_TRUE(child<QLabel>("transcriptionBannerTitle")->wordWrap()); // a long title wraps
    EXPECT_TRUE(shown("transcriptionCancel"));
    EXPECT_FALSE(shown("transcriptionClose"));
    EXPECT_EQ(child<ElidedLabel>("transcriptionBannerDetail")->maximumLines(), 2);
    // No events are processed between the click and the next check, so the card must hide within
    // the click itself, while the runner is still blocked on espera.mov.
    child<QPushButton>("transcriptionCancel")->click();
    EXPECT_TRUE(banner.isHidden());
    {
        // Cancelling did not free the runner, which would otherwise go on waiting after the
        // checks. The flag is changed under the mutex so the waiting predicate cannot miss it.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

TEST_F(TranscriptionBanner, ReadyCardOpensAndRevealsTheTranscript)
{
    banner.show();
    // "fala" is not "falha", so this name matches none of the runner's special cases and succeeds.
    finish({u"/m/fala.mp3"_s});
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(title(), u"Transcrição pronta"_s);
    EXPECT_EQ(detail(), u"fala.mp3.txt"_s);
    EXPECT_FALSE(shown("transcriptionCancel"));
    EXPECT_FALSE(shown("transcriptionSettings"));
    // The card shows "fala.mp3.txt", but both buttons must pass on the full path, folder included.
    child<QPushButton>("transcriptionOpen")->click();
    child<QPushButton>("transcriptionReveal")->click();
    EXPECT_EQ(opened, QStringList{u"/m/fala.mp3.txt"_s});
    EXPECT_EQ(revealed, QStringList{u"/m/fala.mp3.txt"_s});

    finish({u"/m/revisar.wav"_s});
    EXPECT_EQ(title(), u"Transcrição pronta — revise trechos"_s);
    // Closing hides the card until the next transcription.
    child<QToolButton>("transcriptionClose")->click();
    EXPECT_TRUE(banner.isHidden());
    // Closing also puts the queue back to idle, not just the widget out of sight.
    EXPECT_EQ(queue.status().kind, TranscriptionStatus::Kind::idle);
    finish({u"/m/outra.wav"_s});
    EXPECT_FALSE(banner.isHidden());
}

TEST_F(TranscriptionBanner, FailureCardOffersTheSettingsOnlyWhenTheyCanHelp)
{
    banner.show();
    // The runner's missingAPIKey error carries an empty text, so the sentence on the card has to
    // come from the error's kind.
    finish({u"/m/falha.mp3"_s});
    // A failure leaves the title empty and puts its words in the text edit.
    EXPECT_TRUE(title().isEmpty());
    EXPECT_EQ(child<QTextEdit>("transcriptionBannerMessage")->toPlainText(),
              u"Chave da OpenAI não configurada. Defina em Configurações → Transcrição."_s);
    EXPECT_TRUE(shown("transcriptionSettings"));
    EXPECT_FALSE(shown("transcriptionOpen"));
    child<QPushButton>("transcriptionSettings")->click();
    EXPECT_EQ(settingsOpened, 1);

    // The second failure replaces the first without a close in between, so the settings button
    // shown for the missing key has to go away again.
    finish({u"/m/erro.mp3"_s});
    EXPECT_FALSE(shown("transcriptionSettings"));
    EXPECT_TRUE(shown("transcriptionClose"));
    EXPECT_EQ(child<QTextEdit>("transcriptionBannerMessage")->toPlainText(), QString(600, u'e'));
}

// A server's error used to be cut after three lines of the card, some 130 characters;
// the service's own words are what the user needs to act on.
TEST(TranscriptionBannerFailure, AServerErrorIsShownWholeSelectableAndScrollable)
{
    test::OpenAIFake openAI;
    // 5,000 characters are well past the 2,000 that the message keeps, so both the cut and the
    // scrolling are exercised.
    openAI.enqueue(test::OpenAIFake::error(500, QString(5000, u'x'), u"server_error"_s));
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    // Stored before the queue starts, so the run gets as far as the server instead of stopping at
    // a missing key.
    secrets.items.insert(u"openAIAPIKey"_s, QString::fromLatin1(test::OpenAIFake::kDefaultKey));
    ConfigStore config{persistence, secrets};
    LLMSession::Configuration sessionConfig;
    // Shorter than the ten seconds the loop below allows, so a stalled request would end as a
    // failure message, which the assertion then prints.
    sessionConfig.requestTimeout = std::chrono::seconds(5);
    sessionConfig.waitsForConnectivity = false;
    LLMSession session{sessionConfig};
    const QString audio = dir.filePath(u"fala.mp3"_s);
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3\x04 fake audio");
    // Closed before the queue starts, so the bytes are flushed to disk by the time the pipeline
    // gets the path.
    file.close();
    // The runner captures config, session, openAI and dir by reference; all four are declared
    // earlier and so outlive the queue.
    TranscriptionJobController queue{
        config, [](TranscriptionEngine) { return std::optional<QString>(); },
        [&](const QString &path, TranscriptionEngine engine, const MediaTranscriptionPipeline::Progress &progress,
            const CancellationToken &cancel) {
            return MediaTranscriptionPipeline::runFullTranscription(
                path, engine, progress, cancel, {config, session, openAI.endpoint(), dir.filePath(u"none"_s), {}});
        }};
    // No callbacks are given, so this test reads the card without pressing its buttons.
    TranscriptionBannerView banner{queue, {}};
    banner.resize(520, 200);
    banner.show();

    queue.start({audio}, TranscriptionEngine::openai);
    QDeadlineTimer deadline(10000);
    while (queue.status().kind == TranscriptionStatus::Kind::running && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // If the deadline passed first, the prefix check below fails and prints what the message held
    // so far.
    const QString message = queue.status().message;
    ASSERT_TRUE(message.startsWith(u"Whisper falhou (HTTP 500): {"_s)) << message.left(200).toStdString();
    // The opening brace matched above already belongs to the body: "Whisper falhou (HTTP 500): "
    // with its last space is 27 characters, so the whole message is 2,027.
    EXPECT_EQ(message.size(), qsizetype(27 + 2000)); // the prefix and the body's first 2,000 characters

    // The card is given the height it asks for and the events are run, so that its height and the
    // scroll bar's range are settled before they are measured.
    banner.resize(520, banner.sizeHint().height());
    QCoreApplication::processEvents();
    auto *shown = banner.findChild<QTextEdit *>(u"transcriptionBannerMessage"_s);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisibleTo(&banner));
    EXPECT_EQ(shown->toPlainText(), message);
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_TRUE(shown->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The card stays a card: the rest of the text is a scroll away.
    EXPECT_LT(banner.height(), 300);
    // A maximum above zero means the text is taller than the visible part of the edit.
    EXPECT_GT(shown->verticalScrollBar()->maximum(), 0);
    // The detail line belongs to the other cards; the failure text must not appear there as well.
    EXPECT_FALSE(banner.findChild<QWidget *>(u"transcriptionBannerDetail"_s)->isVisibleTo(&banner));
}

} // namespace
