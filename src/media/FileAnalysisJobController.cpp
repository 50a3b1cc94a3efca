/*
 * Analyses files one at a time on the thread pool and publishes the run as a single status.
 * start() filters the paths and begin() launches the first; the worker posts its progress and
 * result to the controller's thread, where finished() begins the next path or closes the run.
 * m_job guards this: each file gets a new number, 0 means idle, and a posted call with another
 * number is dropped. The worker works on copies and uses the controller only to post to it.
 */
#include "media/FileAnalysisJobController.h"

#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "media/FileAnalysisCategories.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
// Raised before use, so the first job is 1 and 0 stays free for idle. It is shared by all
// controllers and not atomic, so jobs must begin on one thread.
quint64 g_nextJob = 0;
}

// The runner holds `config` and `session` by reference and uses them on a worker thread, so both
// must outlive this object.
FileAnalysisJobController::FileAnalysisJobController(ConfigStore &config, const LLMSession &session, QObject *parent)
    : FileAnalysisJobController(
          config,
          [&config, &session](const QString &path, const FileContentAnalysis::Preferences &preferences,
                              const FileContentAnalysis::Progress &progress, const CancellationToken &cancel) {
              return FileContentAnalysis::run(path, preferences, progress, cancel, {config, session, {}, {}, {}});
          },
          parent)
{
}

FileAnalysisJobController::FileAnalysisJobController(ConfigStore &config, Runner runner, QObject *parent)
    : QObject(parent), m_config(config), m_runner(std::move(runner)),
      m_preferences(FileContentAnalysis::Preferences::fromSettings(config))
{
}

// Cancelled workers may still be running and post to `this`, so all of them are waited for, not
// just the current one. Destruction blocks until the runner returns.
FileAnalysisJobController::~FileAnalysisJobController()
{
    if (m_cancel)
        m_cancel->cancel();
    for (QFuture<void> &worker : m_workers)
        worker.waitForFinished();
}

void FileAnalysisJobController::setStatus(FileAnalysisStatus status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void FileAnalysisJobController::dismiss()
{
    if (m_status.kind != FileAnalysisStatus::Kind::running)
        setStatus({});
}

// Forgets the run but leaves the status alone, so callers set one afterwards. Clearing m_job turns
// calls already posted by the old worker into stale ones.
void FileAnalysisJobController::reset()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
    m_job = 0;
    m_queue.clear();
    m_outputs.clear();
    m_total = 0;
    m_index = 0;
}

void FileAnalysisJobController::start(const QStringList &paths)
{
    // Happens before the filter, so a call with no analysable path still ends the running job.
    if (m_job != 0)
        cancel();
    const QStringList kept = FileAnalysisCategories::analysable(paths);
    if (kept.isEmpty())
        return;
    // Read once per run: a settings change made meanwhile applies from the next start().
    m_preferences = FileContentAnalysis::Preferences::fromSettings(m_config);
    // The first path goes straight to begin(). With three paths the queue holds two, and the first
    // label ends in "(1/3)".
    m_queue = kept.mid(1);
    m_outputs.clear();
    m_total = int(kept.size());
    m_index = 1;
    begin(kept.first());
}

void FileAnalysisJobController::cancel()
{
    reset();
    setStatus({});
}

void FileAnalysisJobController::begin(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString label = m_total < 2 ? name
                                      : name + u" ("_s + QString::number(m_index) + u'/' + QString::number(m_total)
                                            + u')';
    setStatus(FileAnalysisStatus::running(label, u"Preparando…"_s));
    const quint64 job = ++g_nextJob;
    m_job = job;
    m_cancel = CancellationToken();
    // A separate copy for the worker, since reset() may clear m_cancel while it runs.
    const CancellationToken cancel = *m_cancel;
    // Finished workers are dropped; the ones still running are waited for at destruction.
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(), [](const QFuture<void> &f) { return f.isFinished(); }),
                    m_workers.end());
    m_workers.append(QtConcurrent::run([this, job, path, label, cancel, runner = m_runner,
                                        preferences = m_preferences] {
        const auto progress = [this, job, label](const QString &step) {
            QMetaObject::invokeMethod(
                this,
                [this, job, label, step] {
                    // Checked on delivery, not on posting, because the job may have been cancelled
                    // or replaced in between.
                    if (job == m_job)
                        setStatus(FileAnalysisStatus::running(label, step));
                },
                Qt::QueuedConnection);
        };
        std::expected<QString, FileAnalysisError> outcome = runner(path, preferences, progress, cancel);
        // A file finished after a cancellation counts as cancelled.
        if (outcome && cancel.isCancelled())
            outcome = std::unexpected(FileAnalysisError{FileAnalysisError::Kind::cancelled, QString()});
        QMetaObject::invokeMethod(
            this, [this, job, path, outcome] { finished(job, path, outcome); }, Qt::QueuedConnection);
    }));
}

void FileAnalysisJobController::finished(quint64 job, const QString &path,
                                         const std::expected<QString, FileAnalysisError> &outcome)
{
    if (job != m_job)
        return;
    if (!outcome) {
        if (outcome.error().kind == FileAnalysisError::Kind::cancelled) {
            cancel();
            return;
        }
        // One failure ends the whole run: the queued files are dropped and the outputs gathered so
        // far are not reported.
        reset();
        setStatus(FileAnalysisStatus::failed(QFileInfo(path).fileName(), outcome.error().message,
                                             outcome.error().needsSettings()));
        return;
    }
    m_outputs.append(*outcome);
    if (!m_queue.isEmpty()) {
        ++m_index;
        begin(m_queue.takeFirst());
        return;
    }
    // The outputs and the auto-open choice are taken, and the job cleared, before the status goes
    // out: a slot on statusChanged may call start(), which replaces these members and would cancel
    // a job still marked as running.
    const QStringList outputs = m_outputs;
    const bool open = m_preferences.autoOpen && outputs.size() == 1;
    m_cancel.reset();
    m_job = 0;
    m_queue.clear();
    m_total = 0;
    m_index = 0;
    setStatus(FileAnalysisStatus::succeeded(outputs));
    if (open)
        Q_EMIT openFileRequested(outputs.first());
}

} // namespace orv

#include "moc_FileAnalysisJobController.cpp"
