/*
 * Transcribes a batch of media files one after another, each on a worker thread, and publishes a
 * single status for the interface. Starting a batch queues the files and begins the first; each
 * worker posts its progress and result back to the controller's thread, where a success begins the
 * next file and a failure ends the batch. A job number ties those posted calls to the current job,
 * so calls from a cancelled one are ignored. Workers may outlive their job, but not the
 * controller.
 */
#include "media/TranscriptionJobController.h"

#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "media/LocalWhisperInstaller.h"
#include "media/MediaKind.h"
#include "media/TranscriptionReadiness.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Raised before use, so no job gets 0, which in m_job means that none is running. The counter is
// not atomic: begin must stay on one thread.
quint64 g_nextTranscriptionJob = 0;
}

// How a job ended: the outcome, or refused before it started (not ready).
struct TranscriptionJobController::Finished {
    std::expected<MediaTranscriptionPipeline::Outcome, TranscriptionError> outcome;
    std::optional<QString> notReady;
};

TranscriptionStatus TranscriptionStatus::succeeded(QString fileName, QString outputPath, bool reviewRequired)
{
    TranscriptionStatus s;
    s.kind = Kind::succeeded;
    s.fileName = std::move(fileName);
    // The name has to be read before the next line moves outputPath away.
    s.outputName = QFileInfo(outputPath).fileName();
    s.outputPath = std::move(outputPath);
    s.reviewRequired = reviewRequired;
    return s;
}

// Both functions hold references to config and session and run on worker threads, so these two
// must outlive the controller.
TranscriptionJobController::TranscriptionJobController(ConfigStore &config, const LLMSession &session,
                                                       QObject *parent)
    : TranscriptionJobController(
          config,
          [&config](TranscriptionEngine engine) {
              const QString folder = LocalWhisperInstaller::supportDirectory();
              return TranscriptionReadiness::issue(engine, TranscriptionReadiness::gather(engine, config, folder));
          },
          [&config, &session](const QString &path, TranscriptionEngine engine,
                              const MediaTranscriptionPipeline::Progress &progress, const CancellationToken &cancel) {
              return MediaTranscriptionPipeline::runFullTranscription(path, engine, progress, cancel,
                                                                      {config, session, {}, {}, {}});
          },
          parent)
{
}

TranscriptionJobController::TranscriptionJobController(ConfigStore &config, Readiness readiness, Runner runner,
                                                       QObject *parent)
    : QObject(parent), m_config(config), m_readiness(std::move(readiness)), m_runner(std::move(runner))
{
}

// Cancelling first shortens the wait. The wait covers workers of earlier cancelled jobs too, since
// they still post calls to this object.
TranscriptionJobController::~TranscriptionJobController()
{
    if (m_cancel)
        m_cancel->cancel();
    for (QFuture<void> &worker : m_workers)
        worker.waitForFinished();
}

std::optional<QString> TranscriptionJobController::readinessIssue(std::optional<TranscriptionEngine> engine) const
{
    // Runs the check on the caller's thread, whereas a job runs the same function on its worker.
    return m_readiness(engine.value_or(m_config.get(Settings::transcriptionEngine)));
}

void TranscriptionJobController::setStatus(TranscriptionStatus status)
{
    // An unchanged status emits nothing, so repeated progress texts cause no needless refresh.
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void TranscriptionJobController::dismiss()
{
    if (m_status.kind != TranscriptionStatus::Kind::running)
        setStatus({});
}

// Drops the current job and the queue but leaves the status to the caller. With m_job at 0,
// results already posted by the old worker no longer match. Callers set the status afterwards, so
// that a slot which starts a new batch does not have it wiped.
void TranscriptionJobController::reset()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    m_job = 0;
    m_queue.clear();
    m_total = 0;
    m_index = 0;
}

void TranscriptionJobController::start(const QStringList &paths, std::optional<TranscriptionEngine> engine)
{
    // Comes before the paths are filtered, so a call without a single media file still stops the
    // running batch.
    if (m_job != 0)
        cancel();
    // Chosen once for the whole batch; a settings change halfway does not affect the queued files.
    const TranscriptionEngine chosen = engine.value_or(m_config.get(Settings::transcriptionEngine));
    QStringList kept;
    for (const QString &path : paths) {
        if (MediaKind::isMedia(path))
            kept.append(path);
    }
    if (kept.isEmpty())
        return;
    // With three files, the first begins at once, two wait, and the labels run from "(1/3)" to
    // "(3/3)".
    m_queue = kept.mid(1);
    m_queueEngine = chosen;
    m_total = int(kept.size());
    m_index = 1;
    begin(kept.first());
}

void TranscriptionJobController::cancel()
{
    reset();
    setStatus({});
}

QString TranscriptionJobController::label(const QString &path) const
{
    const QString name = QFileInfo(path).fileName();
    if (m_total < 2)
        return name;
    return name + u" ("_s + QString::number(m_index) + u'/' + QString::number(m_total) + u')';
}

void TranscriptionJobController::begin(const QString &path)
{
    const QString label = this->label(path);
    setStatus(TranscriptionStatus::running(label, u"Preparando "_s + QFileInfo(path).fileName() + QChar(0x2026)));
    const quint64 job = ++g_nextTranscriptionJob;
    m_job = job;
    m_cancel = CancellationToken();
    // The worker takes its own copy, because m_cancel may be reset or replaced while it still
    // runs.
    const CancellationToken cancel = *m_cancel;
    // Finished workers are dropped; the ones still running are waited for at destruction.
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(), [](const QFuture<void> &f) { return f.isFinished(); }),
                    m_workers.end());
    // What the worker needs is captured by value. It uses the controller only as the target of
    // queued calls and reads no members itself, which is why no lock is needed.
    m_workers.append(QtConcurrent::run([this, job, path, label, cancel, engine = m_queueEngine,
                                        readiness = m_readiness, runner = m_runner] {
        // A placeholder for the case where the readiness check refuses; finished looks at notReady
        // first, so it is not taken for a cancellation.
        Finished finished{std::unexpected(TranscriptionError{TranscriptionError::Kind::cancelled, {}}), {}};
        // The probes (ffmpeg, the runtime, the key) stay off the GUI thread.
        finished.notReady = readiness(engine);
        if (!finished.notReady) {
            const auto progress = [this, job, label](const TranscriptionStep &step) {
                QMetaObject::invokeMethod(
                    this,
                    [this, job, label, text = step.description()] {
                        // Checked on arrival rather than when posted, because the job may be
                        // cancelled while the call waits in the queue.
                        if (job == m_job)
                            setStatus(TranscriptionStatus::running(label, text));
                    },
                    Qt::QueuedConnection);
            };
            finished.outcome = runner(path, engine, progress, cancel);
        }
        QMetaObject::invokeMethod(
            this, [this, job, path, finished] { this->finished(job, path, finished); }, Qt::QueuedConnection);
    }));
}

void TranscriptionJobController::finished(quint64 job, const QString &path, const Finished &outcome)
{
    // The result of a cancelled or replaced job must not touch the status or queue of the one that
    // followed.
    if (job != m_job)
        return;
    const QString name = QFileInfo(path).fileName();
    if (outcome.notReady) {
        // One refusal ends the batch: the files still queued are dropped.
        reset();
        setStatus(TranscriptionStatus::failed(name, *outcome.notReady, true));
        return;
    }
    if (!outcome.outcome) {
        // Cancellation is not shown as a failure; the status goes back to its default.
        if (outcome.outcome.error().kind == TranscriptionError::Kind::cancelled) {
            cancel();
            return;
        }
        reset();
        setStatus(TranscriptionStatus::failed(name, outcome.outcome.error().userText(),
                                              outcome.outcome.error().needsSettings()));
        return;
    }
    if (!m_queue.isEmpty()) {
        // Raised before begin, which builds the "(2/3)" label from it. Files finished before the
        // last get no succeeded status of their own.
        ++m_index;
        begin(m_queue.takeFirst());
        return;
    }
    // The batch is over; its counters stay until the next one.
    m_cancel.reset();
    // Cleared before the status goes out, so a slot that starts a new batch finds no job to
    // cancel.
    m_job = 0;
    setStatus(TranscriptionStatus::succeeded(name, outcome.outcome->transcript, outcome.outcome->reviewRequired));
}

} // namespace orv

#include "moc_TranscriptionJobController.cpp"
