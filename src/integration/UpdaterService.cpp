/*
 * Fetches the update feed, compares its version with the running one and publishes the result
 * through signals. A check goes from checkNow() through the reply's finished handler to finish(),
 * which clears m_checking, stores the outcome and emits changed() and then checkFinished(). The
 * launch check takes the same path with interactive set to false. One check runs at a time,
 * guarded by m_checking. The download page starts as the configured one and is replaced when a
 * feed names a usable address.
 */
#include "integration/UpdaterService.h"

#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "integration/ReleaseNotesCatalog.h"
#include "platform/OrvLog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace orv {

using namespace Qt::StringLiterals;

namespace {

// 65536 bytes; a reply of exactly that size is still accepted.
constexpr qint64 kMaxFeedBytes = 64 * 1024;

// Only web addresses: a feed may not send the browser to a file or a program.
QUrl webAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty() ? url : QUrl();
}

} // namespace

UpdaterService::Options UpdaterService::buildOptions()
{
    Options options;
    // A variable that is set but empty still replaces the build's address, and so switches the
    // checks off.
    options.feed = webAddress(qEnvironmentVariableIsSet("ORV_UPDATE_FEED_URL")
                                  ? qEnvironmentVariable("ORV_UPDATE_FEED_URL")
                                  : QStringLiteral(ORV_UPDATE_FEED_URL));
    options.downloadPage = webAddress(qEnvironmentVariableIsSet("ORV_UPDATE_DOWNLOAD_URL")
                                          ? qEnvironmentVariable("ORV_UPDATE_DOWNLOAD_URL")
                                          : QStringLiteral(ORV_UPDATE_DOWNLOAD_URL));
    return options;
}

UpdaterService::UpdaterService(ConfigStore &config, Options options, QObject *parent)
    : QObject(parent), m_config(config), m_options(std::move(options)), m_downloadPage(m_options.downloadPage),
      m_network(new QNetworkAccessManager(this))
{
}

UpdaterService::~UpdaterService() = default;

QString UpdaterService::currentVersion() const
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"0.0.0"_s : version;
}

QString UpdaterService::buildNumber() const
{
    const QString build = QStringLiteral(ORV_BUILD_NUMBER);
    return build.isEmpty() ? u"0"_s : build;
}

std::optional<QDateTime> UpdaterService::lastUpdateCheck() const
{
    const std::optional<QString> stored = m_config.get(Settings::updaterLastCheck);
    if (!stored)
        return std::nullopt;
    // A stored text that is not an ISO date counts as no check yet.
    const QDateTime when = QDateTime::fromString(*stored, Qt::ISODate);
    return when.isValid() ? std::optional(when) : std::nullopt;
}

bool UpdaterService::automaticChecks() const
{
    return hasFeed() && m_config.get(Settings::updaterAutomaticChecks);
}

void UpdaterService::setAutomaticChecks(bool on)
{
    // Without a feed nothing is stored, but changed() still goes out so that a view can read
    // automaticChecks() again and show false.
    if (hasFeed())
        m_config.set(Settings::updaterAutomaticChecks, on);
    Q_EMIT changed();
}

void UpdaterService::scheduleLaunchCheck()
{
    if (!automaticChecks())
        return;
    // The setting is read again when the timer fires, since it may have been switched off during
    // the delay. With this object as context, the timer lapses if the service is destroyed first.
    QTimer::singleShot(m_options.launchDelayMs, this, [this] {
        if (automaticChecks())
            checkNow(false);
    });
}

void UpdaterService::checkNow(bool interactive)
{
    // A call made while a check is running is dropped and gets no checkFinished() of its own.
    if (!hasFeed() || m_checking)
        return;
    // Set before changed(), so that listeners already see canCheckForUpdates() as false.
    m_checking = true;
    Q_EMIT changed();
    QNetworkRequest request(m_options.feed);
    request.setTransferTimeout(m_options.timeoutMs);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(u"OrvaneTerm/"_s + currentVersion()));
    QNetworkReply *reply = m_network->get(request);
    // abort() makes the reply emit finished, so an oversized answer still ends in the handler
    // below and m_checking is cleared.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, interactive] {
        reply->deleteLater();
        Outcome outcome;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            outcome.error = reply->error() == QNetworkReply::OperationCanceledError
                                ? u"A resposta do servidor de atualizações é grande demais."_s
                                : reply->errorString();
        } else if (status != 200) {
            outcome.error = u"O servidor de atualizações respondeu HTTP %1."_s.arg(status);
        } else {
            // Text that is not a JSON object gives an empty object here, hence an empty version
            // and the error below.
            const QJsonObject feed = QJsonDocument::fromJson(reply->readAll()).object();
            const QString version = feed.value(u"version"_s).toString().trimmed();
            if (version.isEmpty() || AppVersionOrder::parts(version).isEmpty()) {
                outcome.error = u"O servidor de atualizações não informou uma versão válida."_s;
            } else {
                outcome.version = version;
                // Parts are compared as integers: 1.10.0 is newer than 1.9.2, though it sorts
                // before it as text.
                outcome.kind = AppVersionOrder::compare(version, currentVersion()) > 0 ? Outcome::Kind::newer
                                                                                       : Outcome::Kind::upToDate;
                // A missing or refused address keeps the page known so far.
                if (const QUrl page = webAddress(feed.value(u"url"_s).toString()); page.isValid())
                    m_downloadPage = page;
            }
        }
        finish(outcome, interactive);
    });
}

void UpdaterService::finish(const Outcome &outcome, bool interactive)
{
    // Cleared before the signals, so a listener may start the next check from its slot.
    m_checking = false;
    if (outcome.kind == Outcome::Kind::failed) {
        qCWarning(OrvLog::general, "Update check failed: %s", qUtf8Printable(outcome.error));
    } else {
        // Reached by completed checks alone: a failure leaves both the stored time and
        // m_newerVersion from the last good check in place.
        m_config.set(Settings::updaterLastCheck,
                     std::optional<QString>(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
        m_newerVersion = outcome.kind == Outcome::Kind::newer ? std::optional(outcome.version) : std::nullopt;
    }
    Q_EMIT changed();
    Q_EMIT checkFinished(outcome, interactive);
}

} // namespace orv

#include "moc_UpdaterService.cpp"
