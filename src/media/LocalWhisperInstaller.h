#pragma once
// Prepares and checks the local Whisper runtime: finds ffmpeg and a Python 3.10+,
// refuses requirements without a hash for every package, copies the bundled
// transcriber script and its two requirements files (the build tools, then the
// runtime) into a folder beside the application's folder "whisper", makes a virtual
// environment there and installs both with `pip --require-hashes`, then puts that
// folder in the runtime folder's place and records the runtime's version in the
// settings: a failed or cancelled install leaves the runtime as it was. Publishes its
// stage, the last line the running command printed and the two paths it found. The
// probes and the commands run on a worker, with the minimal child environment and
// pip's own settings; state changes on the GUI thread only.
#include "platform/Cancellation.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;

class LocalWhisperInstaller : public QObject {
    Q_OBJECT
public:
    struct Stage {
        enum class Kind { idle, checking, copying, creatingVenv, installingDeps, ready, failed };
        Kind kind = Kind::idle;
        QString message; // failed

        bool busy() const
        {
            return kind == Kind::checking || kind == Kind::copying || kind == Kind::creatingVenv
                   || kind == Kind::installingDeps;
        }
        static Stage failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Stage &) const = default;
    };

    // The version this build installs; the runtime counts as installed only under it.
    static constexpr char kVersion[] = "1.0.0";

    // Where it works and what it finds; tests give their own.
    struct Services {
        QString folder;  // empty: supportDirectory()
        QString sources; // the folder holding the runtime files; empty: the bundled ones
        std::function<std::optional<QString>()> findFFmpeg; // unset: AudioExtractor::findFFmpeg
        std::function<std::optional<QString>()> findPython; // unset: findPython()
    };

    LocalWhisperInstaller(ConfigStore &config, Services services, QObject *parent = nullptr);
    // Cancels an install in flight and waits for its worker.
    ~LocalWhisperInstaller() override;

    // <application folder>/whisper; not created here.
    static QString supportDirectory();
    // /usr/local/bin/python3, /usr/bin/python3, then python3 on PATH: the first of
    // version 3.10 or later. Blocking.
    static std::optional<QString> findPython();
    static bool pythonVersionOK(const QString &path);
    // The requirements of a pip requirements file that are not pinned with "==" and a
    // sha256 hash, and the options that would bring in others unchecked; empty when
    // every one is.
    static QStringList unhashedRequirements(const QByteArray &requirementsFile);
    // Blocking, any thread: the environment's interpreter, the script and the recorded
    // version are in place, and ffmpeg was found.
    static bool runtimeReady(const QString &folder, const ConfigStore &config, bool ffmpegFound);

    QString folder() const { return m_services.folder; }
    const Stage &stage() const { return m_stage; }
    const QString &lastLogLine() const { return m_lastLogLine; }
    const std::optional<QString> &ffmpegPath() const { return m_ffmpegPath; }
    const std::optional<QString> &pythonPath() const { return m_pythonPath; }
    // With the ffmpeg the last refresh or install found.
    bool isReady() const;

    // Looks for ffmpeg and Python again (off the GUI thread) and brings the stage up
    // to date; refreshed() follows.
    void refresh();
    // Cancels an install in flight and starts a new one.
    void reinstall();

Q_SIGNALS:
    void changed();
    void refreshed();

private:
    struct Probe {
        std::optional<QString> ffmpeg;
        std::optional<QString> python;
    };
    void applyRefresh(const Probe &probe);
    void install(quint64 generation, const CancellationToken &cancel);
    // Runs on the GUI thread when `generation` is still the current install.
    void post(quint64 generation, std::function<void()> change);
    void setStage(Stage stage);
    void setLastLogLine(const QString &line);

    ConfigStore &m_config;
    Services m_services;
    Stage m_stage;
    QString m_lastLogLine;
    std::optional<QString> m_ffmpegPath;
    std::optional<QString> m_pythonPath;
    quint64 m_generation = 0;
    quint64 m_refreshTicket = 0;
    std::optional<CancellationToken> m_cancel;
    QFuture<void> m_install;
    QFuture<void> m_probe;
};

} // namespace orv
