/*
 * Sends desktop notifications over D-Bus without blocking and routes the user's clicks back to the
 * application. notify() posts the call; the reply brings the id under which the request and output
 * are kept in m_sent, and handleActionInvoked looks them up there until handleNotificationClosed
 * drops them. setup() has to run for action and close signals to arrive. The environment functions
 * and callbacks may be unset, and each is checked before use.
 */
#include "app/NotificationManager.h"

#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr qsizetype kBodyCharacters = 200;
constexpr qsizetype kOutputCharacters = 4000;
// Theme sound names that desktop notification servers know.
constexpr char kDefaultSound[] = "message-new-instant";
constexpr char kCriticalSound[] = "dialog-error";

} // namespace

NotificationManager::NotificationManager(QDBusConnection bus, QString service, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(std::move(service))
{
}

NotificationManager::~NotificationManager() = default;

QString NotificationManager::categoryHint(const QString &category)
{
    return u"x-orvaneterm."_s + category;
}

// The list is flat, identifier and label in turn, as Notify expects, so entries must be added in
// pairs. The identifiers come back unchanged in handleActionInvoked.
QStringList NotificationManager::actionsFor(const QString &category)
{
    // "default" is the click on the notification itself: it shows the result too.
    const QStringList viewResult{u"default"_s, u"Ver Resultado"_s, QString::fromLatin1(kViewResultAction),
                                 u"Ver Resultado"_s};
    const QStringList retry{QString::fromLatin1(kRetryAction), u"Repetir"_s};
    const QStringList copyOutput{QString::fromLatin1(kCopyOutputAction), u"Copiar Output"_s};
    if (category == QLatin1StringView(kAgentCompleteCategory))
        return viewResult + retry + copyOutput;
    if (category == QLatin1StringView(kCommandCompleteCategory))
        return viewResult + copyOutput;
    return {};
}

void NotificationManager::setup()
{
    // The flag limits the signal connections to one round, while a later setup() still asks for
    // the capabilities again. It stays false while the bus is disconnected, so a later call can
    // still subscribe.
    if (!m_listening && m_bus.isConnected()) {
        m_listening = true;
        // The slots are named by string: renaming one or changing its parameters compiles but
        // breaks the connection at run time.
        m_bus.connect(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      u"ActionInvoked"_s, this, SLOT(handleActionInvoked(uint, QString)));
        m_bus.connect(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      u"NotificationClosed"_s, this, SLOT(handleNotificationClosed(uint, uint)));
    }
    if (!m_bus.isConnected())
        return;
    const QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPath),
                                                             QString::fromLatin1(kInterface), u"GetCapabilities"_s);
    // As a child of this object the watcher goes away with the manager, so the reply handler
    // cannot run on a destroyed one.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // An error reply leaves the value as it was, so without a successful answer the text keeps
        // being escaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(u"body-markup"_s);
    });
}

QString NotificationManager::bodyText(const QString &text) const
{
    // A server that reads markup would otherwise take "<" and "&" in a request or a
    // summary as tags.
    return m_bodyMarkup ? text.toHtmlEscaped() : text;
}

void NotificationManager::sendAgentComplete(const QString &summary, const QString &userInput, const QString &output,
                                            const std::optional<QString> &tabTitle, bool isError)
{
    // Without an isApplicationActive function the application counts as not active and the
    // notification is sent.
    if (m_environment.isApplicationActive && m_environment.isApplicationActive())
        return;
    const QString title = isError ? u"Agente falhou"_s : u"Agente finalizado"_s;
    const QString subtitle = tabTitle.value_or(u"OrvaneTerm"_s);
    // The summary is cut before it is escaped. The other way round, the limit could split "&lt;"
    // and leave a broken entity; this way the escaped body may exceed 200 characters.
    const QString body = bodyText(subtitle) + u'\n' + bodyText(Graphemes::prefix(summary, kBodyCharacters));
    QVariantMap hints;
    hints.insert(u"sound-name"_s, QString::fromLatin1(isError ? kCriticalSound : kDefaultSound));
    const QString category = QString::fromLatin1(kAgentCompleteCategory);
    // The service has no registered categories; the hint names ours as a vendor one.
    hints.insert(u"category"_s, categoryHint(category));
    notify(title, body, actionsFor(category), hints,
           Sent{category, userInput, Graphemes::prefix(output, kOutputCharacters)});
}

// Sent even while the application is in front. It has no actions and nothing to remember, so its
// id never enters m_sent.
void NotificationManager::sendDataIntegrityAlert(const QString &title, const QString &body)
{
    QVariantMap hints;
    hints.insert(u"sound-name"_s, QString::fromLatin1(kCriticalSound));
    notify(title, bodyText(body), {}, hints, std::nullopt);
}

void NotificationManager::notify(const QString &summary, const QString &body, const QStringList &actions,
                                 const QVariantMap &baseHints, std::optional<Sent> remembered)
{
    // Without a bus connection the notification is dropped; it is not queued for later.
    if (!m_bus.isConnected())
        return;
    QVariantMap hints = baseHints;
    hints.insert(u"desktop-entry"_s, u"orvaneterm"_s);
    // Argument order and types form the D-Bus signature: uint(0) and int(-1) are spelled out so
    // the values go out as unsigned and signed 32-bit integers. The -1 leaves the display time to
    // the service.
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), u"Notify"_s);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
    // replaces_id 0, so every notification stands on its own.
    call << u"OrvaneTerm"_s << uint(0) << u"utilities-terminal"_s << summary << body << actions << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, remembered = std::move(remembered)] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(OrvLog::general, "Notification not delivered: %s", qUtf8Printable(reply.error().message()));
            return;
        }
        // The id exists only in the reply, so the entry cannot be stored any earlier.
        if (remembered)
            m_sent.insert(reply.value(), *remembered);
    });
}

void NotificationManager::activate()
{
    if (m_environment.activateApplication)
        m_environment.activateApplication();
}

void NotificationManager::handleActionInvoked(uint id, const QString &actionKey)
{
    // The service's signals also report on notifications of other programs, hence the lookup by id
    // first.
    const auto it = m_sent.constFind(id);
    if (it == m_sent.cend())
        return; // another application's notification
    // A copy, not a reference: the callbacks below run foreign code, and a change to m_sent
    // meanwhile would invalidate the iterator.
    const Sent sent = *it;
    if (actionKey == u"default" || actionKey == QLatin1StringView(kViewResultAction)) {
        activate();
        if (onViewResult)
            onViewResult();
    } else if (actionKey == QLatin1StringView(kRetryAction)) {
        if (!sent.userInput)
            return;
        activate();
        if (onRetry)
            onRetry(*sent.userInput);
    } else if (actionKey == QLatin1StringView(kCopyOutputAction)) {
        // Empty output leaves the clipboard as it is. The application is not brought forward for
        // copying.
        if (sent.output && !sent.output->isEmpty() && m_environment.copyToClipboard)
            m_environment.copyToClipboard(*sent.output);
    }
}

void NotificationManager::handleNotificationClosed(uint id, uint)
{
    // Frees the remembered request and output; an id that is not ours is simply not found.
    m_sent.remove(id);
}

} // namespace orv

#include "moc_NotificationManager.cpp"
