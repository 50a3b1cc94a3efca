#pragma once
// The update check: one small JSON document at the feed's address ({"version": "1.2.0",
// "url": "https://…"}) says which version is the newest and where it is downloaded.
// A check runs a few seconds after launch while automatic checks are on, and whenever
// the user asks. Nothing is downloaded or installed: a newer version is shown, and the
// download page opens in the browser. Without a feed address every check opens that
// page instead. GUI thread.
#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace orv {

class ConfigStore;

class UpdaterService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl feed;         // none: no checks
        QUrl downloadPage; // the maker's download page
        int launchDelayMs = 3000;
        int timeoutMs = 15000;
    };
    // The build's addresses; ORV_UPDATE_FEED_URL and ORV_UPDATE_DOWNLOAD_URL in the
    // environment replace them (tests, a private mirror).
    static Options buildOptions();

    struct Outcome {
        enum class Kind { upToDate, newer, failed };
        Kind kind = Kind::failed;
        QString version; // the feed's version
        QString error;   // failed: what went wrong, for the user
    };

    UpdaterService(ConfigStore &config, Options options, QObject *parent = nullptr);
    ~UpdaterService() override;

    QString currentVersion() const; // "0.0.0" when the build has none
    QString buildNumber() const;    // "0" when the build has none
    bool hasFeed() const { return m_options.feed.isValid() && !m_options.feed.isEmpty(); }
    QUrl downloadURL() const { return m_downloadPage; }
    bool canCheckForUpdates() const { return hasFeed() && !m_checking; }
    std::optional<QDateTime> lastUpdateCheck() const;
    // The feed's version when it is newer than the running one.
    std::optional<QString> newerVersion() const { return m_newerVersion; }

    bool automaticChecks() const;
    void setAutomaticChecks(bool on);

    void scheduleLaunchCheck();
    // `interactive`: the user asked, and is told the outcome (checkFinished's flag).
    void checkNow(bool interactive);

Q_SIGNALS:
    void changed();
    void checkFinished(const orv::UpdaterService::Outcome &outcome, bool interactive);

private:
    void finish(const Outcome &outcome, bool interactive);

    ConfigStore &m_config;
    Options m_options;
    QUrl m_downloadPage;
    QNetworkAccessManager *m_network = nullptr;
    bool m_checking = false;
    std::optional<QString> m_newerVersion;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::UpdaterService::Outcome)
