#include "platform/ActiveWindowApp.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>

// xcb answers a vanished window with an error reply instead of Xlib's process-wide
// error handler, so a window closed between two questions costs nothing.
#include <xcb/xcb.h>

namespace orv {

struct ActiveWindowApp::Private {
    std::optional<QString> displayName;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    bool tried = false;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t gtkApplicationId = 0;
    xcb_atom_t kdeDesktopFile = 0;
    xcb_atom_t utf8String = 0;

    ~Private()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    bool open()
    {
        if (tried)
            return connection != nullptr;
        tried = true;
        const QByteArray name = displayName ? displayName->toLocal8Bit() : QByteArray();
        int screenNumber = 0;
        connection = xcb_connect(displayName ? name.constData() : nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data ? it.data->root : 0;
        activeWindow = atom("_NET_ACTIVE_WINDOW");
        gtkApplicationId = atom("_GTK_APPLICATION_ID");
        kdeDesktopFile = atom("_KDE_NET_WM_DESKTOP_FILE");
        utf8String = atom("UTF8_STRING");
        return root != 0;
    }

    // The property's bytes, empty when the window or the property is missing.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        if (!property)
            return {};
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
        QByteArray bytes;
        if (reply && reply->format == 8)
            bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        else if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), 4);
        std::free(reply);
        return bytes;
    }
};

ActiveWindowApp::ActiveWindowApp(std::optional<QString> displayName) : d(std::make_unique<Private>())
{
    d->displayName = std::move(displayName);
}

ActiveWindowApp::~ActiveWindowApp() = default;

bool ActiveWindowApp::sessionIsWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
}

std::optional<QString> ActiveWindowApp::current()
{
    if ((!d->displayName && sessionIsWayland()) || !d->open())
        return std::nullopt;
    const QByteArray active = d->property(d->root, d->activeWindow, XCB_ATOM_WINDOW);
    if (active.size() != 4)
        return std::nullopt;
    xcb_window_t window = 0;
    std::memcpy(&window, active.constData(), 4);
    if (window == 0)
        return std::nullopt;
    for (xcb_atom_t name : {d->gtkApplicationId, d->kdeDesktopFile}) {
        const QByteArray id = d->property(window, name, d->utf8String);
        if (!id.isEmpty())
            return QString::fromUtf8(id).section(QChar(0), 0, 0);
    }
    // WM_CLASS holds two NUL-terminated strings, the instance and then the class.
    const QByteArray wmClass = d->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const QList<QByteArray> parts = wmClass.split('\0');
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        return QString::fromLocal8Bit(parts.at(1));
    if (!parts.isEmpty() && !parts.at(0).isEmpty())
        return QString::fromLocal8Bit(parts.at(0));
    return std::nullopt;
}

} // namespace orv
