#pragma once
// Installs the bridge program: finds a Node.js of major 18 or later, copies the bridge
// sources with their lock file into a folder beside the runtime folder, runs `npm ci`
// there (exactly the locked packages, each checked against its integrity hash, install
// scripts off), builds the one native module with `npm rebuild`, runs npm run build,
// and only then puts the result in the runtime folder's place and records the installed
// version: a failed run leaves the runtime folder as it was. Publishes its stage and the
// last line of output. One run at a time: a new run cancels the one before. GUI thread;
// the child programs run with the minimal environment and npm's own settings.
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace orv {

class ConfigStore;

class WhatsAppInstaller : public QObject {
    Q_OBJECT
public:
    struct Stage {
        enum class Kind { idle, checkingNode, copyingSource, installingDeps, building, ready, failed };
        Kind kind = Kind::idle;
        QString failure; // failed only

        static Stage failed(QString text) { return Stage{Kind::failed, std::move(text)}; }
        // The text the views show ("Procurando Node.js...", "Falha: ...").
        QString description() const;
        bool isBusy() const;
        bool operator==(const Stage &) const = default;
    };

    struct Config {
        ConfigStore *config = nullptr;
        QString dataDir;
        QString runtimeDir;
        // Folders that may hold the bridge sources (a package.json in them), tried in order.
        QStringList sourceCandidates;
        // Node.js candidates tried before the PATH entries.
        QStringList nodeCandidates;
        QString pathVariable; // the PATH the lookups and the child programs use
        std::chrono::milliseconds commandTimeout{std::chrono::minutes(15)};
    };
    // The application's: the resource folder "whatsapp-bridge" beside the executable, or
    // a backend/whatsapp of a build tree; over the application's settings.
    static Config applicationConfig(ConfigStore &config);

    static constexpr const char *kBridgeVersion = "0.1.0";

    explicit WhatsAppInstaller(Config config, QObject *parent = nullptr);
    ~WhatsAppInstaller() override;

    Stage stage() const;
    QString lastLogLine() const;
    std::optional<QString> nodePath() const;
    bool isRunning() const;

    // dist/index.js exists and the stored version is this one.
    bool isInstalled() const;
    // Stage ready without a run (the bridge is installed already).
    void markReady();

    // Runs every step; runFinished() when it ends, whatever the outcome.
    void runInstall(bool force = false);
    // Removes the runtime folder and the stored version, then runs.
    void reinstall();
    // Ends the running run as "Cancelado" (its child program is terminated).
    void cancel();

Q_SIGNALS:
    void stageChanged();
    void lastLogLineChanged();
    void nodePathChanged();
    void runFinished();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
