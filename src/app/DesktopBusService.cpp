/*
 * Puts two objects on the session bus and turns the calls that reach them into work for the
 * application. A call for an action goes through DesktopIntents, which checks it and yields an
 * address and a line of text; answer() passes the address to the dispatcher and the line back to
 * the caller, or sends a D-Bus error. Search calls read the index, and activating a result goes to
 * the dispatcher too. Both objects share the Services kept by DesktopBusService, whose start()
 * exports them and whose destructor withdraws them.
 */
#include "app/DesktopBusService.h"

#include "app/DesktopIntents.h"
#include "app/UrlDispatcher.h"
#include "integration/SpotlightIndexer.h"
#include "platform/OrvLog.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orv {

namespace bus {

// com.vorda.orvaneterm.Intents: a refused input is an InvalidArgs error carrying the
// text; an accepted one returns the line to show.
class IntentsObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorda.orvaneterm.Intents")
public:
    explicit IntentsObject(DesktopBusService::Services &services) : m_services(services) {}

public Q_SLOTS:
    Q_SCRIPTABLE QString AskAgent(const QString &prompt) { return answer(DesktopIntents::askAgent(prompt)); }
    Q_SCRIPTABLE QString RunCommand(const QString &command) { return answer(DesktopIntents::runCommand(command)); }
    // An empty path stands for none (the home folder).
    Q_SCRIPTABLE QString NewTab(const QString &type, const QString &path)
    {
        const auto hasTab = [this](const QString &kind, const QString &folder) {
            return m_services.hasTab && m_services.hasTab(kind, folder);
        };
        return answer(DesktopIntents::newTab(type, optionalPath(path), m_services.homeDirectory, hasTab));
    }
    Q_SCRIPTABLE QString OpenTerminal(const QString &path, bool newTab)
    {
        return answer(DesktopIntents::openTerminal(optionalPath(path), newTab, m_services.homeDirectory));
    }

private:
    static std::optional<QString> optionalPath(const QString &path)
    {
        // DesktopIntents picks the home folder with value_or(), which would keep an empty string
        // as the folder; "" therefore becomes nullopt, while "/srv/data" passes through.
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    QString answer(const std::expected<DesktopIntents::Outcome, Error> &outcome)
    {
        if (!outcome) {
            // The error takes the place of the normal reply, so the empty string returned next is
            // not sent. This works only while a D-Bus call is being handled, since QDBusContext
            // knows the message just then.
            sendErrorReply(QDBusError::InvalidArgs, outcome.error().message);
            return {};
        }
        // Whoever sent it, it came from outside: the dispatcher asks the user before a
        // command is typed or the agent starts.
        m_services.dispatcher.openAddresses({outcome->address}, RequestOrigin::outside);
        return outcome->dialog;
    }

    // Refers to the service's own member, which is declared before the exported objects and so
    // outlives them.
    DesktopBusService::Services &m_services;
};

// org.gnome.Shell.SearchProvider2 over the index.
class SearchProviderObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    explicit SearchProviderObject(DesktopBusService::Services &services) : m_services(services) {}

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetInitialResultSet(const QStringList &terms) { return m_services.index.search(terms); }
    Q_SCRIPTABLE QStringList GetSubsearchResultSet(const QStringList &previousResults, const QStringList &terms)
    {
        return m_services.index.narrow(previousResults, terms);
    }
    Q_SCRIPTABLE QList<QVariantMap> GetResultMetas(const QStringList &identifiers)
    {
        QList<QVariantMap> metas;
        for (const QString &id : identifiers) {
            const std::optional<SpotlightItem> item = m_services.index.item(id);
            // An id the index does not know is left out, so the list can be shorter than the
            // request: three ids with one unknown give two maps. Each map carries its own id for
            // that reason.
            if (!item)
                continue;
            metas.append(QVariantMap{{u"id"_s, item->id},
                                     {u"name"_s, item->title},
                                     {u"description"_s, item->contentDescription},
                                     {u"gicon"_s, item->isFolder ? u"folder"_s : u"text-x-generic"_s}});
        }
        return metas;
    }
    // The search terms and the timestamp go unused but must stay in the signature, because the
    // exported D-Bus method takes its argument types from the slot.
    Q_SCRIPTABLE void ActivateResult(const QString &identifier, const QStringList &, uint)
    {
        if (const std::optional<QString> path = SpotlightIndexer::handleSpotlightActivity(identifier))
            m_services.dispatcher.continueSpotlightActivity(u"dir:"_s + *path);
    }
    Q_SCRIPTABLE void LaunchSearch(const QStringList &, uint)
    {
        if (m_services.showMainWindow)
            m_services.showMainWindow();
    }

private:
    DesktopBusService::Services &m_services;
};

} // namespace bus

DesktopBusService::DesktopBusService(QDBusConnection bus, Services services, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_services(std::move(services))
{
    // QtDBus can send a list of maps only once the type is registered; GetResultMetas returns one,
    // so this comes before start() exports the object.
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

DesktopBusService::~DesktopBusService()
{
    // Runs before the members are destroyed, so the bus lets go of the objects while they still
    // exist. After a start() that failed at the name, the objects are set and the name is empty:
    // the paths are withdrawn and no name is released.
    if (m_intents)
        m_bus.unregisterObject(QString::fromLatin1(kIntentsPath));
    if (m_search)
        m_bus.unregisterObject(QString::fromLatin1(kSearchPath));
    if (!m_serviceName.isEmpty())
        m_bus.unregisterService(m_serviceName);
}

bool DesktopBusService::start(const QString &serviceName)
{
    if (!m_bus.isConnected()) {
        qCInfo(OrvLog::general, "No session bus: the desktop actions and search are not offered");
        return false;
    }
    m_intents = std::make_unique<bus::IntentsObject>(m_services);
    m_search = std::make_unique<bus::SearchProviderObject>(m_services);
    // Limits the export to the slots marked Q_SCRIPTABLE, which keeps QObject's own slots, such as
    // deleteLater(), off the bus.
    const auto exported = QDBusConnection::ExportScriptableSlots;
    if (!m_bus.registerObject(QString::fromLatin1(kIntentsPath), m_intents.get(), exported)
        || !m_bus.registerObject(QString::fromLatin1(kSearchPath), m_search.get(), exported)) {
        qCWarning(OrvLog::general, "D-Bus objects not exported: %s", qUtf8Printable(m_bus.lastError().message()));
        return false;
    }
    // Taken after the objects are in place, so a program that sees the name appear finds them
    // there.
    if (!m_bus.registerService(serviceName)) {
        qCWarning(OrvLog::general, "D-Bus name %s not taken: %s", qUtf8Printable(serviceName),
                  qUtf8Printable(m_bus.lastError().message()));
        return false;
    }
    // Stored only on success, so the destructor does not release a name this service never held.
    m_serviceName = serviceName;
    return true;
}

} // namespace orv

#include "DesktopBusService.moc"

#include "moc_DesktopBusService.cpp"
