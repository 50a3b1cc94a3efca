#include "platform/AtSpiReader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QUuid>

#include <mutex>

namespace orv {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditable = QStringLiteral("org.a11y.atspi.EditableText");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr int kStateActive = 1;
constexpr int kStateEditable = 7;
constexpr int kStateFocused = 12;

// UTF-16 position of code point `offset` in `text`.
qsizetype utf16Position(const QString &text, qsizetype offset)
{
    qsizetype i = 0;
    for (qsizetype n = 0; n < offset && i < text.size(); ++n)
        i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    return i;
}

qsizetype codePointOffset(const QString &text, qsizetype position)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < position && i < text.size(); ++n)
        i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    return n;
}

AtSpiReader::Element elementOf(const QDBusArgument &arg)
{
    AtSpiReader::Element e;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> e.service >> path;
    arg.endStructure();
    e.path = path.path();
    return e;
}

QDBusMessage sessionCall(const QString &method, const QVariantList &args,
                         std::chrono::milliseconds timeout = AtSpiReader::kCallTimeout)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    method == u"GetAddress" ? QStringLiteral("org.a11y.Bus")
                                                                           : kProperties,
                                                    method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, int(timeout.count()));
}

} // namespace

struct AtSpiReader::Private {
    std::mutex lock;
    std::optional<QDBusConnection> bus;

    std::optional<QDBusConnection> connection()
    {
        std::lock_guard guard(lock);
        if (bus && bus->isConnected())
            return bus;
        const QDBusMessage reply = sessionCall(QStringLiteral("GetAddress"), {});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QString address = reply.arguments().first().toString();
        if (address.isEmpty())
            return std::nullopt;
        QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("orv-a11y-") +
                                                                       QUuid::createUuid().toString(QUuid::Id128));
        if (!c.isConnected())
            return std::nullopt;
        bus = c;
        return bus;
    }

    std::optional<QList<QVariant>> call(const Element &e, const QString &interface, const QString &method,
                                        const QVariantList &args = {})
    {
        const auto c = connection();
        if (!c || e.service.isEmpty() || e.path.isEmpty())
            return std::nullopt;
        QDBusMessage m = QDBusMessage::createMethodCall(e.service, e.path, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = c->call(m, QDBus::Block, int(kCallTimeout.count()));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply.arguments();
    }

    std::optional<QVariant> property(const Element &e, const QString &interface, const QString &name)
    {
        const auto reply = call(e, kProperties, QStringLiteral("Get"), {interface, name});
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->first().value<QDBusVariant>().variant();
    }

    std::optional<quint64> states(const Element &e)
    {
        const auto reply = call(e, kAccessible, QStringLiteral("GetState"));
        if (!reply || reply->isEmpty())
            return std::nullopt;
        const QDBusArgument arg = reply->first().value<QDBusArgument>();
        QList<quint32> words;
        arg >> words;
        if (words.size() < 2)
            return std::nullopt;
        return quint64(words[0]) | (quint64(words[1]) << 32);
    }
};

AtSpiReader::AtSpiReader() : d(std::make_unique<Private>()) {}
AtSpiReader::~AtSpiReader() = default;

bool AtSpiReader::isEnabled()
{
    // The bus is started on demand: a first call may wait for it to come up.
    QDBusConnectionInterface *session = QDBusConnection::sessionBus().interface();
    const bool running = session && session->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
    const QDBusMessage reply = sessionCall(QStringLiteral("GetAll"), {QStringLiteral("org.a11y.Status")},
                                           running ? kCallTimeout : std::chrono::milliseconds(3000));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().first());
    const auto on = [&all](const QString &name) {
        const QVariant value = all.value(name);
        return value.metaType() == QMetaType::fromType<QDBusVariant>() ? value.value<QDBusVariant>().variant().toBool()
                                                                       : value.toBool();
    };
    // Toolkits expose themselves for either switch, as a screen reader needs.
    return on(QStringLiteral("IsEnabled")) || on(QStringLiteral("ScreenReaderEnabled"));
}

bool AtSpiReader::setEnabled(bool enabled)
{
    // The launcher stores the switch in the desktop settings, which may have to be
    // started first: give the grant longer than a read, and trust the state it left.
    const QDBusMessage reply = sessionCall(
        QStringLiteral("Set"),
        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(enabled))},
        std::chrono::seconds(5));
    return reply.type() == QDBusMessage::ReplyMessage || isEnabled() == enabled;
}

std::optional<AtSpiReader::Element> AtSpiReader::application(qint64 pid)
{
    const auto c = d->connection();
    if (!c || pid <= 0)
        return std::nullopt;
    const auto apps = children(Element{kRegistry, kRootPath});
    if (!apps)
        return std::nullopt;
    for (const Element &app : *apps) {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("GetConnectionUnixProcessID"));
        m.setArguments({app.service});
        const QDBusMessage reply = c->call(m, QDBus::Block, int(kCallTimeout.count()));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toLongLong() == pid)
            return app;
    }
    return std::nullopt;
}

std::optional<AtSpiReader::Element> AtSpiReader::focusedElement(const Element &application, int maxNodes)
{
    const auto top = children(application);
    if (!top)
        return std::nullopt;
    // The active window first; the others only when none says it is active.
    QList<Element> windows;
    for (const Element &w : *top) {
        if (isActive(w))
            windows.prepend(w);
        else
            windows.append(w);
    }
    const QDeadlineTimer deadline(std::chrono::milliseconds(1200));
    int visited = 0;
    QList<std::pair<Element, int>> stack;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        stack.append({*it, 0});
    while (!stack.isEmpty() && visited < maxNodes && !deadline.hasExpired()) {
        const auto [e, depth] = stack.takeLast();
        ++visited;
        const auto s = d->states(e);
        if (s && (*s & (quint64(1) << kStateFocused)))
            return e;
        if (depth >= 47)
            continue;
        if (const auto kids = children(e)) {
            for (auto it = kids->crbegin(); it != kids->crend(); ++it)
                stack.append({*it, depth + 1});
        }
    }
    return std::nullopt;
}

std::optional<QString> AtSpiReader::name(const Element &e)
{
    const auto v = d->property(e, kAccessible, QStringLiteral("Name"));
    if (!v || v->typeId() != QMetaType::QString || v->toString().isEmpty())
        return std::nullopt;
    return v->toString();
}

std::optional<QString> AtSpiReader::roleName(const Element &e)
{
    const auto reply = d->call(e, kAccessible, QStringLiteral("GetRoleName"));
    if (!reply || reply->isEmpty() || reply->first().toString().isEmpty())
        return std::nullopt;
    return reply->first().toString();
}

std::optional<QString> AtSpiReader::role(const Element &e)
{
    const auto name = roleName(e);
    if (!name)
        return std::nullopt;
    static const std::pair<const char *, const char *> table[] = {
        {"password text", "AXSecureTextField"}, {"entry", "AXTextField"},     {"text", "AXTextArea"},
        {"paragraph", "AXTextArea"},             {"combo box", "AXComboBox"}, {"heading", "AXHeading"},
        {"link", "AXLink"},                      {"label", "AXStaticText"},   {"static", "AXStaticText"},
        {"document web", "AXWebArea"},           {"frame", "AXWindow"}};
    for (const auto &[bus, ax] : table) {
        if (*name == QLatin1StringView(bus))
            return QString::fromLatin1(ax);
    }
    return *name;
}

std::optional<QList<AtSpiReader::Element>> AtSpiReader::children(const Element &e)
{
    const auto reply = d->call(e, kAccessible, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    const QDBusArgument arg = reply->first().value<QDBusArgument>();
    QList<Element> out;
    arg.beginArray();
    while (!arg.atEnd())
        out.append(elementOf(arg));
    arg.endArray();
    return out;
}

std::optional<AtSpiReader::Element> AtSpiReader::parent(const Element &e)
{
    const auto v = d->property(e, kAccessible, QStringLiteral("Parent"));
    if (!v || !v->canConvert<QDBusArgument>())
        return std::nullopt;
    const Element p = elementOf(v->value<QDBusArgument>());
    if (p.path.isEmpty() || p.path == QStringLiteral("/org/a11y/atspi/null"))
        return std::nullopt;
    return p;
}

bool AtSpiReader::isEditable(const Element &e)
{
    const auto s = d->states(e);
    return s && (*s & (quint64(1) << kStateEditable));
}

bool AtSpiReader::isFocused(const Element &e)
{
    const auto s = d->states(e);
    return s && (*s & (quint64(1) << kStateFocused));
}

bool AtSpiReader::isActive(const Element &e)
{
    const auto s = d->states(e);
    return s && (*s & (quint64(1) << kStateActive));
}

QStringList AtSpiReader::interfaces(const Element &e)
{
    const auto reply = d->call(e, kAccessible, QStringLiteral("GetInterfaces"));
    return reply && !reply->isEmpty() ? reply->first().toStringList() : QStringList();
}

std::optional<QString> AtSpiReader::text(const Element &e)
{
    const auto count = d->property(e, kText, QStringLiteral("CharacterCount"));
    if (!count)
        return std::nullopt;
    const auto reply = d->call(e, kText, QStringLiteral("GetText"), {0, count->toInt()});
    if (!reply || reply->isEmpty() || reply->first().toString().isEmpty())
        return std::nullopt;
    return reply->first().toString();
}

std::optional<qsizetype> AtSpiReader::characterCount(const Element &e)
{
    const auto count = d->property(e, kText, QStringLiteral("CharacterCount"));
    if (!count || count->toInt() < 0)
        return std::nullopt;
    return count->toInt();
}

std::optional<AtSpiReader::Range> AtSpiReader::selectedRange(const Element &e)
{
    const auto value = text(e);
    const QString t = value.value_or(QString());
    const auto n = d->call(e, kText, QStringLiteral("GetNSelections"));
    if (n && !n->isEmpty() && n->first().toInt() > 0) {
        const auto sel = d->call(e, kText, QStringLiteral("GetSelection"), {0});
        if (sel && sel->size() >= 2) {
            const qsizetype start = utf16Position(t, qMin(sel->at(0).toInt(), sel->at(1).toInt()));
            const qsizetype end = utf16Position(t, qMax(sel->at(0).toInt(), sel->at(1).toInt()));
            return Range{start, end - start};
        }
    }
    const auto caret = d->property(e, kText, QStringLiteral("CaretOffset"));
    if (!caret || caret->toInt() < 0)
        return std::nullopt;
    return Range{utf16Position(t, caret->toInt()), 0};
}

std::optional<QString> AtSpiReader::documentAttribute(const Element &e, const QString &name)
{
    const auto reply = d->call(e, QStringLiteral("org.a11y.atspi.Document"), QStringLiteral("GetAttributeValue"), {name});
    if (!reply || reply->isEmpty() || reply->first().toString().isEmpty())
        return std::nullopt;
    return reply->first().toString();
}

bool AtSpiReader::replaceText(const Element &e, Range range, const QString &replacement)
{
    if (!interfaces(e).contains(kEditable) || !isEditable(e))
        return false;
    const QString t = text(e).value_or(QString());
    const int start = int(codePointOffset(t, range.location));
    const int end = int(codePointOffset(t, range.location + range.length));
    if (end > start) {
        const auto removed = d->call(e, kEditable, QStringLiteral("DeleteText"), {start, end});
        if (!removed || removed->isEmpty() || !removed->first().toBool())
            return false;
    }
    const auto inserted = d->call(e, kEditable, QStringLiteral("InsertText"),
                                  {start, replacement, int(replacement.toUtf8().size())});
    return inserted && !inserted->isEmpty() && inserted->first().toBool();
}

} // namespace orv
