#pragma once
// A picture of the screen from the desktop portal (org.freedesktop.portal.Screenshot
// over D-Bus), the one way a Wayland client may read what other programs show. In
// interactive mode the desktop lets the user mark the area, so the picture is already
// the region. The portal answers through a Request object's Response signal; the file
// it names is read and, when it lies in a temporary folder, removed.
//
// GUI thread (or any thread with an event loop): request() returns at once and `done`
// runs once, later, on this object's thread.
#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace orv {

class ScreenshotPortal : public QObject {
    Q_OBJECT
public:
    // An image, or why there is none; both empty when the user cancelled.
    struct Result {
        QImage image;
        QString failure;
    };

    // The text shown when no portal answers on the session bus.
    static QString unavailableText();

    explicit ScreenshotPortal(QDBusConnection bus, QObject *parent = nullptr);
    ~ScreenshotPortal() override;

    // One request at a time; a second one while the first is open fails at once.
    void request(bool interactive, std::function<void(Result)> done);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    void watch(const QString &requestPath);
    void finish(Result result);

    QDBusConnection m_bus;
    std::function<void(Result)> m_done;
    QString m_watched;
};

} // namespace orv
