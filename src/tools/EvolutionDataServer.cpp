/*
 * Finds the calendars, task lists and address books the desktop knows, opens one and exchanges
 * item text with it over D-Bus. Every entry point first resolves a versioned service name from a
 * list of bus names that is fetched once per instance. Listing reads the registry's objects,
 * parses the key file inside each and filters by section and enabled state. Opening asks a factory
 * for an object path and service name, then wraps them in a handle that shares the connection and
 * closes the object on destruction. Failed replies come back as text through std::expected.
 */
#include "tools/EvolutionDataServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace orv {

namespace {

// The trailing dot lets a stem such as "Sources" be appended directly, both for bus names and for
// interface names. The root below does the same for object paths with its slash.
const QString kStem = QStringLiteral("org.gnome.evolution.dataserver.");
const QString kRoot = QStringLiteral("/org/gnome/evolution/dataserver/");
// Opening may start a backend process of its own.
constexpr int kOpenTimeoutMs = 30000;
// Default limit for calls on an opened book and for listing activatable names. Reading the
// registry and both opening calls use the longer one.
constexpr int kCallTimeoutMs = 15000;

struct KindFacts {
    const char *section;      // the source's extension in its key file
    const char *factoryStem;  // the factory's bus name without its version
    const char *factory;      // the factory's object and interface name
    const char *openMethod;
    const char *interface;    // of an opened object
    const char *builtIn;      // the uid of the built-in source
};

// Task lists share the calendar factory and interface and differ only in section, opening method
// and built-in uid. Address books leave the switch and reach the final return, so the function
// returns a row on every path.
KindFacts factsOf(EvolutionDataServer::Kind kind)
{
    switch (kind) {
    case EvolutionDataServer::Kind::calendar:
        return {"Calendar", "Calendar", "CalendarFactory", "OpenCalendar", "Calendar", "system-calendar"};
    case EvolutionDataServer::Kind::taskList:
        return {"Task List", "Calendar", "CalendarFactory", "OpenTaskList", "Calendar", "system-task-list"};
    case EvolutionDataServer::Kind::addressBook:
        break;
    }
    return {"Address Book", "AddressBook", "AddressBookFactory", "OpenAddressBook", "AddressBook",
            "system-address-book"};
}

using KeyFile = QMap<QString, QMap<QString, QString>>;

// Parses INI-like text into group, key and value. "[Data Source]" followed by "DisplayName=Home"
// gives {"Data Source": {"DisplayName": "Home"}}. A repeated key keeps its last value, and keys
// before any header go under an empty group name.
KeyFile keyFileOf(const QString &text)
{
    KeyFile groups;
    QString group;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            // Indexing creates the group even when no key follows. sources() depends on this,
            // because the mere presence of a section decides a source's kind.
            groups[group];
            continue;
        }
        // Only the first "=" splits, so "A=b=c" gives key "A" and value "b=c". Lines with no "="
        // or with nothing before it are dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

QString errorText(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// The address is part of the connection name because Qt looks connections up by name: the same
// address gets its existing connection back, and different addresses stay apart.
QDBusConnection connectionFor(const QString &address)
{
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("orv-desktop-services:") + address);
}

} // namespace

struct EvolutionDataServer::Book::Private {
    // QDBusConnection has no default constructor, so an empty name makes a disconnected
    // placeholder until open() assigns the real one.
    QDBusConnection bus{QString()};
    QString service;
    QString path;
    QString interface;

    // Failures are not thrown or logged here: an error or timeout comes back as a message whose
    // type is not ReplyMessage, which callers have to check before reading arguments.
    QDBusMessage call(const QString &method, const QVariantList &args, int timeout = kCallTimeoutMs) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        return bus.call(message, QDBus::Block, timeout);
    }
};

struct EvolutionDataServer::Private {
    QDBusConnection bus{QString()};
    // Filled by the first busNames() call and kept for the life of the instance, so a service that
    // appears later is not noticed. Mutable because the lookups are const.
    mutable std::optional<QStringList> names;

    // Joins the names now on the bus with those the bus can start on demand, so a service that is
    // installed but idle is found too. If one listing fails, the other still counts. A name
    // present in both appears twice, which service() tolerates.
    QStringList busNames() const
    {
        if (names)
            return *names;
        QStringList found;
        // interface() is null when the connection is not up.
        if (QDBusConnectionInterface *iface = bus.interface())
            found = iface->registeredServiceNames().value();
        const QDBusMessage activatable = bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
            QDBus::Block, kCallTimeoutMs);
        if (activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty())
            found += activatable.arguments().constFirst().toStringList();
        names = found;
        return found;
    }

    // The highest version of a service: "…Sources5", "…Calendar8".
    std::optional<QString> service(const QString &stem) const
    {
        // Escaping makes the dots literal, and the anchors leave only digits after the stem: for
        // "Calendar", a name ending in "Calendar8" matches and one ending in "CalendarView8" does
        // not.
        const QRegularExpression pattern(u'^' + QRegularExpression::escape(kStem + stem) + QStringLiteral("(\\d+)$"));
        std::optional<QString> best;
        int bestVersion = -1;
        for (const QString &name : busNames()) {
            const QRegularExpressionMatch m = pattern.match(name);
            // Versions compare as numbers, so 10 beats 9, which a text comparison would get wrong.
            // The strict comparison ignores a repeated name, and starting from -1 lets version 0
            // count.
            if (m.hasMatch() && m.captured(1).toInt() > bestVersion) {
                bestVersion = m.captured(1).toInt();
                best = name;
            }
        }
        return best;
    }
};

EvolutionDataServer::Book::Book(std::unique_ptr<Private> d) : d(std::move(d)) {}

EvolutionDataServer::Book::~Book()
{
    // The factory keeps an object per opener until it is closed or the opener leaves.
    (void)d->call(QStringLiteral("Close"), {});
}

std::expected<QStringList, QString> EvolutionDataServer::Book::query(const QString &expression) const
{
    // The interface name tells the two families apart. Events and tasks both end in "Calendar", so
    // only address books take the contact methods, here and in create() and modify().
    const bool calendar = d->interface.endsWith(QStringLiteral("Calendar"));
    const QDBusMessage reply = d->call(calendar ? QStringLiteral("GetObjectList") : QStringLiteral("GetContactList"),
                                       {expression});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(errorText(reply));
    // A reply without arguments yields an empty list, not an error.
    return reply.arguments().value(0).toStringList();
}

std::expected<QStringList, QString> EvolutionDataServer::Book::create(const QStringList &objects) const
{
    const bool calendar = d->interface.endsWith(QStringLiteral("Calendar"));
    // The second argument is wrapped as uint because D-Bus signatures are typed: a plain 0 would
    // travel as a signed integer and the call would not match an unsigned parameter.
    const QDBusMessage reply = d->call(calendar ? QStringLiteral("CreateObjects") : QStringLiteral("CreateContacts"),
                                       {objects, QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(errorText(reply));
    return reply.arguments().value(0).toStringList();
}

// The calendar method takes one more argument than the contact one, so the two argument lists are
// built separately. Success carries no value.
std::expected<void, QString> EvolutionDataServer::Book::modify(const QStringList &objects) const
{
    const bool calendar = d->interface.endsWith(QStringLiteral("Calendar"));
    const QDBusMessage reply =
        calendar ? d->call(QStringLiteral("ModifyObjects"), {objects, QStringLiteral("all"), QVariant::fromValue(uint(0))})
                 : d->call(QStringLiteral("ModifyContacts"), {objects, QVariant::fromValue(uint(0))});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(errorText(reply));
    return {};
}

// A failed connection is not reported here; it shows up in unavailableReason() or as an error from
// a later call.
EvolutionDataServer::EvolutionDataServer(const QString &busAddress) : d(std::make_unique<Private>())
{
    d->bus = connectionFor(busAddress);
}

EvolutionDataServer::~EvolutionDataServer() = default;

// The connection is tested first, because a name lookup on a dead bus also finds nothing and would
// wrongly blame a missing package.
std::optional<QString> EvolutionDataServer::unavailableReason() const
{
    if (!d->bus.isConnected())
        return QStringLiteral("não há barramento de sessão D-Bus para falar com o Evolution Data Server");
    if (!d->service(QStringLiteral("Sources")))
        return QStringLiteral("o Evolution Data Server (pacote evolution-data-server) não está instalado nem em "
                              "execução nesta sessão");
    return std::nullopt;
}

std::expected<QList<EvolutionDataServer::Source>, QString> EvolutionDataServer::sources(Kind kind) const
{
    const std::optional<QString> registry = d->service(QStringLiteral("Sources"));
    // The dereference relies on unavailableReason() repeating the same lookup over the cached
    // names: having failed here, it fails there too and gives a text.
    if (!registry)
        return std::unexpected(*unavailableReason());
    const QDBusMessage reply = d->bus.call(
        QDBusMessage::createMethodCall(*registry, kRoot + QStringLiteral("SourceManager"),
                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                       QStringLiteral("GetManagedObjects")),
        QDBus::Block, kOpenTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(errorText(reply));

    // a{oa{sa{sv}}}: each source object's UID and key-file Data.
    struct Raw {
        QString uid;
        KeyFile data;
    };
    QMap<QString, Raw> byUid;
    // Nested maps arrive undecoded and are read as a forward-only stream, so each begin call needs
    // its matching end call and the fields must be taken in wire order.
    const QDBusArgument objects = reply.arguments().value(0).value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString interface;
            QVariantMap properties;
            objects >> interface >> properties;
            objects.endMapEntry();
            // The skip comes after the entry has been read and closed. Skipping earlier would
            // leave the stream in the middle of an entry and misread what follows.
            if (interface != kStem + QStringLiteral("Source"))
                continue;
            const QString uid = properties.value(QStringLiteral("UID")).toString();
            if (!uid.isEmpty())
                byUid.insert(uid, Raw{uid, keyFileOf(properties.value(QStringLiteral("Data")).toString())});
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();

    const KindFacts facts = factsOf(kind);
    const QString section = QString::fromLatin1(facts.section);
    auto enabled = [&](const Raw &raw) {
        // A source is off when it or any source above it is.
        const Raw *at = &raw;
        // Climbs from the source through its parents. The cap of 16 steps ends a cycle such as A
        // under B under A, and an empty or unknown parent ends the climb too; in each case the
        // source counts as enabled.
        for (int depth = 0; at && depth < 16; ++depth) {
            const auto group = at->data.value(QStringLiteral("Data Source"));
            // Only the exact text "false" switches a source off; a missing key means on.
            if (group.value(QStringLiteral("Enabled")) == u"false")
                return false;
            const QString parent = group.value(QStringLiteral("Parent"));
            const auto it = byUid.constFind(parent);
            at = parent.isEmpty() || it == byUid.constEnd() ? nullptr : &*it;
        }
        return true;
    };
    QList<Source> found;
    for (const Raw &raw : byUid) {
        if (!raw.data.contains(section) || !enabled(raw))
            continue;
        const auto group = raw.data.value(QStringLiteral("Data Source"));
        const QString plain = group.value(QStringLiteral("DisplayName"), raw.uid);
        // Falls back from pt_BR to pt to the untranslated name to the uid. With DisplayName
        // "Personal" and DisplayName[pt] "Pessoal", the name is "Pessoal" and the list is
        // "Pessoal", "Personal", uid. Removing duplicates keeps the first of each, so the shown
        // name stays in front.
        const QString name = group.value(QStringLiteral("DisplayName[pt_BR]"),
                                         group.value(QStringLiteral("DisplayName[pt]"), plain));
        QStringList names{name, plain, raw.uid};
        names.removeDuplicates();
        found.append(Source{raw.uid, name, names, raw.data.value(section).value(QStringLiteral("BackendName"))});
    }
    const QString builtIn = QString::fromLatin1(facts.builtIn);
    // When exactly one side is the built-in source it wins; otherwise names compare without case.
    // The uid breaks ties, since std::sort gives equal elements no fixed order.
    std::sort(found.begin(), found.end(), [&](const Source &a, const Source &b) {
        if ((a.uid == builtIn) != (b.uid == builtIn))
            return a.uid == builtIn;
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.uid < b.uid;
    });
    return found;
}

// Opening takes two round trips: the factory first hands out an object, then that object's own
// Open must succeed before the book is returned.
std::expected<std::unique_ptr<EvolutionDataServer::Book>, QString> EvolutionDataServer::open(const Source &source,
                                                                                            Kind kind) const
{
    const KindFacts facts = factsOf(kind);
    const std::optional<QString> factory = d->service(QString::fromLatin1(facts.factoryStem));
    if (!factory)
        return std::unexpected(QStringLiteral("o serviço de ") + QString::fromLatin1(facts.factoryStem)
                               + QStringLiteral(" do Evolution Data Server não está instalado"));
    const QString factoryName = QString::fromLatin1(facts.factory);
    QDBusMessage opening = QDBusMessage::createMethodCall(*factory, kRoot + factoryName, kStem + factoryName,
                                                          QString::fromLatin1(facts.openMethod));
    opening.setArguments({source.uid});
    const QDBusMessage opened = d->bus.call(opening, QDBus::Block, kOpenTimeoutMs);
    // Both the object path and the service name are needed below, so a shorter reply counts as a
    // failure.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
        return std::unexpected(errorText(opened));

    auto book = std::make_unique<Book::Private>();
    book->bus = d->bus;
    book->path = opened.arguments().at(0).toString();
    // The object is addressed at the bus name given in the reply, which need not be the factory's
    // own.
    book->service = opened.arguments().at(1).toString();
    book->interface = kStem + QString::fromLatin1(facts.interface);
    // Built before Open is called, so a failed Open still sends Close through the destructor.
    // Plain new is used because the constructor is private: this class is a friend,
    // std::make_unique is not.
    std::unique_ptr<Book> handle(new Book(std::move(book))); // closed on every way out
    const QDBusMessage ready = handle->d->call(QStringLiteral("Open"), {}, kOpenTimeoutMs);
    if (ready.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(errorText(ready));
    return handle;
}

// Puts a backslash before each backslash and double quote, so a"b\c becomes a\"b\\c. The
// surrounding quotes are left to the caller.
QString EvolutionDataServer::quoted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'\\' || ch == u'"')
            out += u'\\';
        out += ch;
    }
    return out;
}

} // namespace orv
