#pragma once
// The one queue of file analyses: takes the files the explorer hands it, analyses them
// one after another on a worker, and publishes a status that the banner shows. A job
// that was cancelled or replaced never changes the queue again: each job carries a
// number, and reports of an older number are dropped. Step reports reach the status in
// the order they were made, and a job's ending after all of them. GUI thread.
#include "media/FileContentAnalysis.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

struct FileAnalysisStatus {
    enum class Kind { idle, running, succeeded, failed };

    Kind kind = Kind::idle;
    QString fileName;    // running, failed
    QString step;        // running
    QStringList outputs; // succeeded: the written files in order
    QString message;     // failed
    bool needsSettings = false;

    static FileAnalysisStatus running(QString label, QString step)
    {
        return {Kind::running, std::move(label), std::move(step), {}, {}, false};
    }
    static FileAnalysisStatus succeeded(QStringList outputs) { return {Kind::succeeded, {}, {}, std::move(outputs), {}, false}; }
    static FileAnalysisStatus failed(QString fileName, QString message, bool needsSettings)
    {
        return {Kind::failed, std::move(fileName), {}, {}, std::move(message), needsSettings};
    }
    bool operator==(const FileAnalysisStatus &) const = default;
};

class FileAnalysisJobController : public QObject {
    Q_OBJECT
public:
    // Analyses one file; blocking, called on a worker.
    using Runner = std::function<std::expected<QString, FileAnalysisError>(
        const QString &path, const FileContentAnalysis::Preferences &preferences,
        const FileContentAnalysis::Progress &progress, const CancellationToken &cancel)>;

    // Over the given settings and model session and the analysis pipeline.
    FileAnalysisJobController(ConfigStore &config, const LLMSession &session, QObject *parent = nullptr);
    FileAnalysisJobController(ConfigStore &config, Runner runner, QObject *parent = nullptr);
    // Cancels the running job and waits for its worker.
    ~FileAnalysisJobController() override;

    const FileAnalysisStatus &status() const { return m_status; }
    // The banner's close: a finished status back to idle (ignored while a job runs).
    void dismiss();

    // Files without a category are left out; none left: nothing happens (a running
    // batch is still ended).
    void start(const QStringList &paths);
    void cancel();

Q_SIGNALS:
    void statusChanged();
    // A batch of one file finished and auto-open is on.
    void openFileRequested(const QString &path);

private:
    void begin(const QString &path);
    void setStatus(FileAnalysisStatus status);
    void reset();
    void finished(quint64 job, const QString &path, const std::expected<QString, FileAnalysisError> &outcome);

    ConfigStore &m_config;
    Runner m_runner;
    FileAnalysisStatus m_status;
    quint64 m_job = 0; // 0: none runs
    std::optional<CancellationToken> m_cancel;
    QList<QFuture<void>> m_workers;
    QStringList m_queue;
    QStringList m_outputs;
    int m_total = 0;
    int m_index = 0;
    FileContentAnalysis::Preferences m_preferences;
};

} // namespace orv
