/*
 * Asks the desktop portal for a screenshot over D-Bus and turns its asynchronous answers into one
 * callback. request() keeps the callback in m_done, subscribes to the Response signal on a
 * predicted object path and only then sends the call. The method reply may move the subscription
 * to another path; the Response signal then brings the picture or the reason there is none. Once
 * the call is sent, its outcomes pass through finish(), which ends the subscription before it runs
 * the callback.
 */
#include "quickassist/ScreenshotPortal.h"

#include "platform/OrvLog.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

namespace orv {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The Request object a call with `token` will answer on (the portal's documented
// form): the caller's unique name without its colon, dots as underscores.
QString requestPathFor(const QDBusConnection &bus, const QString &token)
{
    // For a bus name of ":1.42" and the token "orv0000beef" the path ends in
    // "/request/1_42/orv0000beef".
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0);
    sender.replace(u'.', u'_');
    return kPortalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// Whether `path` lies in a folder for passing files, not among the user's pictures.
bool isTemporary(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The slash added to the root keeps "/tmp2" from matching "/tmp". An undefined location comes
    // back empty and is skipped, since with the slash alone it would match every absolute path.
    for (const QString &root : {QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                                QStandardPaths::writableLocation(QStandardPaths::CacheLocation)}) {
        if (!root.isEmpty() && (dir == root || dir.startsWith(root + u'/')))
            return true;
    }
    return false;
}

} // namespace

QString ScreenshotPortal::unavailableText()
{
    return QStringLiteral("Nesta sessão Wayland a tela só pode ser lida pelo portal de captura do desktop "
                          "(xdg-desktop-portal), que não respondeu. Instale ou inicie o xdg-desktop-portal do seu "
                          "desktop para usar o OCR da tela.");
}

ScreenshotPortal::ScreenshotPortal(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

ScreenshotPortal::~ScreenshotPortal()
{
    // Only the subscription is ended here. A callback still waiting in m_done is dropped without
    // being called.
    if (!m_watched.isEmpty())
        m_bus.disconnect(QString(), m_watched, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
}

void ScreenshotPortal::watch(const QString &requestPath)
{
    // When the reply confirms the predicted path, the subscription stays as it is, with no gap in
    // which a Response could slip by.
    if (requestPath == m_watched)
        return;
    if (!m_watched.isEmpty())
        m_bus.disconnect(QString(), m_watched, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    m_watched = requestPath;
    m_bus.connect(QString(), m_watched, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void ScreenshotPortal::request(bool interactive, std::function<void(Result)> done)
{
    // m_done doubles as the busy flag. This refusal and the one below call `done` before request()
    // returns and leave the open request untouched.
    if (m_done) {
        if (done)
            done(Result{{}, QStringLiteral("Uma captura da tela já está aberta.")});
        return;
    }
    if (!m_bus.isConnected()) {
        if (done)
            done(Result{{}, unavailableText()});
        return;
    }
    m_done = std::move(done);
    // The random number is padded to eight hex digits, so 0xBEEF gives "orv0000beef"; a fresh
    // token gives each request a path of its own.
    const QString token = QStringLiteral("orv%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    // Listened for before the call, so that a quick answer is not missed.
    watch(requestPathFor(m_bus, token));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshot, QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("interactive"), interactive},
                              {QStringLiteral("modal"), true}};
    call.setArguments({QString(), options});
    // The watcher is a child of this object, and the connection has it as context, so the lambda
    // cannot run after the object is gone.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // The reply only names the Request object; the picture comes with Response. If Response
        // came first, m_done is already empty and there is nothing left to watch.
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            qCWarning(OrvLog::general, "OCR: screenshot portal unavailable — %s", qUtf8Printable(reply.error().message()));
            finish(Result{{}, unavailableText()});
            return;
        }
        // A portal older than handle_token answers on a path of its own choosing.
        if (m_done)
            watch(reply.value().path());
    });
}

void ScreenshotPortal::onResponse(uint response, const QVariantMap &results)
{
    // A Response that arrives after finish() has no callback to serve.
    if (!m_done)
        return;
    // 0: success, 1: the user cancelled, 2: ended another way (org.freedesktop.portal.Request).
    if (response == 1) {
        finish(Result{});
        return;
    }
    if (response != 0) {
        finish(Result{{}, QStringLiteral("O portal do desktop não entregou a captura da tela.")});
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    // A URI that is not a local file leaves the path empty, which ends in the same failure as a
    // file that cannot be loaded.
    const QString path = uri.isLocalFile() ? uri.toLocalFile() : QString();
    QImage image;
    if (!path.isEmpty())
        image.load(path);
    // The picture is in memory by now, so a temporary file goes even when loading it failed; a
    // file elsewhere stays.
    if (!path.isEmpty() && isTemporary(path))
        QFile::remove(path);
    if (image.isNull()) {
        finish(Result{{}, QStringLiteral("O portal do desktop entregou uma captura que não pôde ser lida.")});
        return;
    }
    finish(Result{image, {}});
}

void ScreenshotPortal::finish(Result result)
{
    if (!m_watched.isEmpty()) {
        m_bus.disconnect(QString(), m_watched, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        m_watched.clear();
    }
    // m_done is emptied before the call, so the callback may start another request() without being
    // refused as busy.
    if (auto done = std::exchange(m_done, {}))
        done(std::move(result));
}

} // namespace orv

#include "moc_ScreenshotPortal.cpp"
