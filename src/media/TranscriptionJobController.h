#pragma once
// The one queue of transcriptions: keeps the audio and video files of what it is
// handed, transcribes them one after another on a worker, and publishes a status that
// the banner shows. Before each file it checks that the engine can run. A job that was
// cancelled or replaced never changes the queue again: each job carries a number, and
// reports of an older number are dropped. Step reports reach the status in the order
// they were made, and a job's ending after all of them. GUI thread.
#include "media/MediaTranscriptionPipeline.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

struct TranscriptionStatus {
    enum class Kind { idle, running, succeeded, failed };

    Kind kind = Kind::idle;
    QString fileName;   // running: the label; succeeded, failed: the media file's name
    QString step;       // running
    QString outputName; // succeeded
    QString outputPath; // succeeded
    bool reviewRequired = false;
    QString message; // failed
    bool needsSettings = false;

    static TranscriptionStatus running(QString label, QString step)
    {
        TranscriptionStatus s;
        s.kind = Kind::running;
        s.fileName = std::move(label);
        s.step = std::move(step);
        return s;
    }
    static TranscriptionStatus succeeded(QString fileName, QString outputPath, bool reviewRequired);
    static TranscriptionStatus failed(QString fileName, QString message, bool needsSettings)
    {
        TranscriptionStatus s;
        s.kind = Kind::failed;
        s.fileName = std::move(fileName);
        s.message = std::move(message);
        s.needsSettings = needsSettings;
        return s;
    }
    bool operator==(const TranscriptionStatus &) const = default;
};

class TranscriptionJobController : public QObject {
    Q_OBJECT
public:
    // The readiness verdict of an engine (blocking, on a worker); nothing when it can run.
    using Readiness = std::function<std::optional<QString>(TranscriptionEngine engine)>;
    // Transcribes one file (blocking, on a worker).
    using Runner = std::function<std::expected<MediaTranscriptionPipeline::Outcome, TranscriptionError>(
        const QString &path, TranscriptionEngine engine, const MediaTranscriptionPipeline::Progress &progress,
        const CancellationToken &cancel)>;

    // Over the given settings and model session, the local runtime and the pipeline.
    TranscriptionJobController(ConfigStore &config, const LLMSession &session, QObject *parent = nullptr);
    TranscriptionJobController(ConfigStore &config, Readiness readiness, Runner runner, QObject *parent = nullptr);
    // Cancels the running job and waits for its worker.
    ~TranscriptionJobController() override;

    const TranscriptionStatus &status() const { return m_status; }
    // The banner's close: a finished status back to idle (ignored while a job runs).
    void dismiss();

    // A new batch with `engine`, else the configured one. Files that are not audio or
    // video are left out; none left: nothing starts (a running batch is still ended).
    void start(const QStringList &paths, std::optional<TranscriptionEngine> engine = std::nullopt);
    void cancel();

    // What an engine lacks now (none: the configured one). Blocking: call it off the
    // GUI thread.
    std::optional<QString> readinessIssue(std::optional<TranscriptionEngine> engine) const;

Q_SIGNALS:
    void statusChanged();

private:
    struct Finished;
    void begin(const QString &path);
    void setStatus(TranscriptionStatus status);
    void reset();
    void finished(quint64 job, const QString &path, const Finished &outcome);
    QString label(const QString &path) const;

    ConfigStore &m_config;
    Readiness m_readiness;
    Runner m_runner;
    TranscriptionStatus m_status;
    quint64 m_job = 0; // 0: none runs
    std::optional<CancellationToken> m_cancel;
    QList<QFuture<void>> m_workers;
    QStringList m_queue;
    TranscriptionEngine m_queueEngine = TranscriptionEngine::openai;
    int m_total = 0;
    int m_index = 0;
};

} // namespace orv
