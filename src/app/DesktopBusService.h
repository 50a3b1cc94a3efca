#pragma once
// The application on the session bus, under its name "com.vorda.orvaneterm": the
// actions other programs may ask for (interface "com.vorda.orvaneterm.Intents" at
// /com/vorda/orvaneterm: AskAgent, RunCommand, NewTab, OpenTerminal, each answering
// with a short line or a D-Bus error) and GNOME Shell's search provider
// ("org.gnome.Shell.SearchProvider2" at /com/vorda/orvaneterm/SearchProvider) over the
// SpotlightIndexer. Every action becomes an "orvaneterm" address handed to the
// UrlDispatcher as a request from outside, so commands and agent requests wait for the
// user's yes like any other. GUI thread.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orv {

class SpotlightIndexer;
class UrlDispatcher;

class DesktopBusService : public QObject {
    Q_OBJECT
public:
    static constexpr char kServiceName[] = "com.vorda.orvaneterm";
    static constexpr char kIntentsPath[] = "/com/vorda/orvaneterm";
    static constexpr char kIntentsInterface[] = "com.vorda.orvaneterm.Intents";
    static constexpr char kSearchPath[] = "/com/vorda/orvaneterm/SearchProvider";
    static constexpr char kSearchInterface[] = "org.gnome.Shell.SearchProvider2";

    struct Services {
        UrlDispatcher &dispatcher;
        SpotlightIndexer &index;
        QString homeDirectory;
        // The search's "more results": the main window comes forward.
        std::function<void()> showMainWindow;
        // Whether a tab of the address type ("git") is open in the folder: NewTab then
        // focuses it, and its answer says so. None counts as no.
        std::function<bool(const QString &type, const QString &folder)> hasTab;
    };

    DesktopBusService(QDBusConnection bus, Services services, QObject *parent = nullptr);
    ~DesktopBusService() override;

    // Exports both objects and takes the bus name; false (and logged) when the bus is
    // missing or the name is held by another process. `serviceName` replaces the
    // application's name (tests on a shared bus).
    bool start(const QString &serviceName = QString::fromLatin1(kServiceName));

private:
    QDBusConnection m_bus;
    Services m_services;
    QString m_serviceName;
    // The two exported objects (defined in the .cpp).
    std::unique_ptr<QObject> m_intents;
    std::unique_ptr<QObject> m_search;
};

} // namespace orv
