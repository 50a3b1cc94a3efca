#pragma once
// The engine of the local model setup: finds the ollama program and whether the
// configured server answers, installs ollama (Homebrew when present, else the official
// install script, run only when its SHA-256 matches the digest setting and the user
// confirmed and gave the sudo password), starts the server detached and pulls models.
// A server that is not on this machine is only checked, never installed or started.
// Publishes its state through changed(); GUI thread. Stores nothing.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "platform/Cancellation.h"

#include <functional>
#include <optional>

class QProcess;

namespace orv {

class ConfigStore;

struct OllamaModelInfo {
    QString id;
    QString name;
    QString size;
    QString description;
    bool recommended = false;
};

struct OllamaSetupStep {
    enum class Kind { checking, notInstalled, installingOllama, ollamaInstalled, ollamaRunning, pullingModel, ready, error };
    Kind kind = Kind::checking;
    QString text; // pullingModel: the model; error: the message

    bool operator==(const OllamaSetupStep &) const = default;
};

class OllamaSetupService final : public QObject {
    Q_OBJECT
public:
    // Gets the sudo password, or nothing when the user refused.
    using SudoAnswer = std::function<void(std::optional<QString> password)>;

    struct Options {
        // Where an installed program is looked for before asking the login shell.
        QStringList programLocations;
        // The program run for `ollama serve` and `ollama pull`: found on the search path.
        QString ollamaProgram = QStringLiteral("ollama");
        // Seconds between starting the server and checking it.
        int startWaitMs = 2000;
        // Whether the application runs as root (the installer then needs no sudo).
        std::optional<bool> runsAsRoot;
    };
    static Options defaultOptions();

    static const QList<OllamaModelInfo> &recommendedModels();

    // Whether a downloaded installer may run: its SHA-256 equals `expectedHex` (case
    // aside); never with an empty digest.
    static bool installerMatches(const QByteArray &script, const QString &expectedHex);

    explicit OllamaSetupService(ConfigStore &config, Options options = defaultOptions(), QObject *parent = nullptr);
    ~OllamaSetupService() override;

    const OllamaSetupStep &step() const { return m_step; }
    bool isOllamaInstalled() const { return m_installed; }
    bool isOllamaRunning() const { return m_running; }
    const QStringList &installedModels() const { return m_installedModels; }
    const QString &pullProgress() const { return m_pullProgress; }
    const QString &installLog() const { return m_installLog; }
    // The configured server is on this machine (a loopback address).
    bool serverIsLocal() const;
    // The download page the user is sent to, and its short form for a card.
    QString downloadPage() const;
    QString downloadPageShort() const;

    void checkStatus();
    void installOllama();
    void startOllama();
    void pullModel(const QString &model);

Q_SIGNALS:
    void changed();
    // Asks the user to confirm running the downloaded installer as root and for the sudo
    // password, answered once through `answer`; nothing connected: the install is cancelled.
    void sudoPasswordNeeded(const OllamaSetupService::SudoAnswer &answer);

private:
    void setStep(OllamaSetupStep step);
    void appendLog(const QString &line);
    void runShell(const QString &command, std::function<void(bool)> then);
    void shellSucceeds(const QString &command, std::function<void(bool)> then);
    void checkInstalled(std::function<void(bool)> then);
    void checkRunning(std::function<void(bool)> then);
    void fetchInstalledModels(std::function<void(QStringList)> then);
    void installWithScript(std::function<void(bool)> then);
    void runInstaller(const QString &path, const std::optional<QString> &password, std::function<void(bool)> then);
    void finishInstall(bool ok, bool viaBrew);
    QString baseURL() const;

    ConfigStore &m_config;
    Options m_options;
    CancellationToken m_cancel; // ends the requests in flight when the service goes
    QThreadPool m_pool;

    OllamaSetupStep m_step;
    bool m_installed = false;
    bool m_running = false;
    QStringList m_installedModels;
    QString m_pullProgress;
    QString m_installLog;
};

} // namespace orv
