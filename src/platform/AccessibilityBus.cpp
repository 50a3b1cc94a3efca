/*
 * Reads and sets one boolean property of the accessibility service over the session bus. Both
 * functions check the connection, build their message with propertyCall() and block until the
 * reply or the timeout. Nothing is cached, so each call asks the service anew.
 */
#include "platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace orv::AccessibilityBus {

namespace {

constexpr int kTimeoutMs = 400;

QDBusMessage propertyCall(const char *method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.freedesktop.DBus.Properties"), QString::fromLatin1(method));
}

} // namespace

bool isEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = propertyCall("Get");
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get returns its value wrapped in a D-Bus variant, which has to be opened before toBool(). A
    // reply of another type gives an invalid QVariant and so reads as false.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool enable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = propertyCall("Set");
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(QVariant(true)));
    // A reply means the service accepted the call; the new value is not read back.
    return bus.call(call, QDBus::Block, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace orv::AccessibilityBus
