/*
 * Asks the X server about windows, selections and screen pixels over one lazily opened xcb
 * connection. The public questions go through open(), which connects and looks up the atoms once,
 * and then send a request and wait for its reply. activeWindow() reads an id from the root window
 * and hands it to window(), which collects the process, the title and, through appIdOf(), the
 * application id. Unless a display was named, most questions first turn away a Wayland session,
 * before any connection is made. The shared instance is reached under a process-wide mutex, since
 * the object does no locking of its own.
 */
#include "platform/ActiveWindowApp.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <mutex>

// xcb answers a vanished window with an error reply instead of Xlib's process-wide
// error handler, so a window closed between two questions costs nothing.
#include <xcb/xcb.h>

namespace orv {

// Owns the connection and the values fetched once from it. The atoms and the root belong to that
// connection's server and mean nothing on another display.
struct ActiveWindowApp::Private {
    std::optional<QString> displayName;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    // Set by the first open(), whether or not it succeeds, so an unreachable display is tried once
    // and not again at every question.
    bool tried = false;
    xcb_atom_t activeWindow = 0;
    xcb_atom_t gtkApplicationId = 0;
    xcb_atom_t kdeDesktopFile = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t wmPid = 0;
    xcb_atom_t wmName = 0;
    xcb_atom_t primary = 0;
    xcb_atom_t clipboard = 0;
    // The bits of a resource id that a client chooses itself; sameClient() masks them off.
    uint32_t resourceMask = 0;

    ~Private()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    // `onlyIfExists`: a name no client has used yet gives 0 rather than a new atom.
    xcb_atom_t atom(const char *name, bool onlyIfExists = true) const
    {
        // xcb replies are allocated with malloc and belong to the caller, hence the free() after
        // each one in this class. A failed request gives a null reply, which free() accepts.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, onlyIfExists, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    bool open()
    {
        if (tried)
            return connection != nullptr;
        tried = true;
        // Kept in a local variable because xcb_connect() gets a pointer into its bytes. A null
        // pointer instead makes xcb use $DISPLAY.
        const QByteArray name = displayName ? displayName->toLocal8Bit() : QByteArray();
        int screenNumber = 0;
        connection = xcb_connect(displayName ? name.constData() : nullptr, &screenNumber);
        // xcb_connect() returns an object even on failure, never null. It must still be released
        // with xcb_disconnect(), and the pointer is cleared so that later calls and the destructor
        // see no connection.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return false;
        }
        // The screen number comes from the display name: ":0.1" gives 1, so the loop steps once
        // and the root is that of the second screen.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data ? it.data->root : 0;
        activeWindow = atom("_NET_ACTIVE_WINDOW");
        gtkApplicationId = atom("_GTK_APPLICATION_ID");
        kdeDesktopFile = atom("_KDE_NET_WM_DESKTOP_FILE");
        utf8String = atom("UTF8_STRING");
        wmPid = atom("_NET_WM_PID");
        wmName = atom("_NET_WM_NAME");
        primary = XCB_ATOM_PRIMARY;
        // Created if missing, unlike the names above, so selectionOwner() has a real atom to ask
        // about even before any client has used the clipboard.
        clipboard = atom("CLIPBOARD", false);
        resourceMask = xcb_get_setup(connection)->resource_id_mask;
        return root != 0;
    }

    // The property's bytes, empty when the window or the property is missing.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        // Atom 0 stands for a name the server did not know, so there is nothing to ask.
        if (!property)
            return {};
        // The length counts 32-bit units: 1024 of them allow 4096 bytes, and a longer value is cut
        // there.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
        QByteArray bytes;
        // Text comes in format 8 and is copied whole. Of a format 32 list only the first 4-byte
        // item is kept, which is why callers test for a size of exactly 4 before reading a number.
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

// Defined here because the unique_ptr needs the complete Private type to delete it.
ActiveWindowApp::~ActiveWindowApp() = default;

bool ActiveWindowApp::sessionIsWayland()
{
    // Either variable is enough, so an X client running under XWayland also counts as being in a
    // Wayland session.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
}

namespace {

// A function-local static is constructed at first use and thread-safely, so capture threads may
// race to the first lock.
std::mutex &sharedLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// The caller must hold the shared lock, as withShared() does for the whole run of its function.
// The mutex is not recursive, so that function must not call withShared() again.
ActiveWindowApp &ActiveWindowApp::sharedUnlocked()
{
    static ActiveWindowApp app;
    return app;
}

void ActiveWindowApp::lockShared()
{
    sharedLock().lock();
}

void ActiveWindowApp::unlockShared()
{
    sharedLock().unlock();
}

std::optional<QString> ActiveWindowApp::current()
{
    const std::optional<Window> active = activeWindow();
    return active ? active->appId : std::nullopt;
}

std::optional<ActiveWindowApp::Window> ActiveWindowApp::activeWindow()
{
    if ((!d->displayName && sessionIsWayland()) || !d->open())
        return std::nullopt;
    const QByteArray active = d->property(d->root, d->activeWindow, XCB_ATOM_WINDOW);
    if (active.size() != 4)
        return std::nullopt;
    xcb_window_t id = 0;
    // The four bytes are in this client's byte order; memcpy avoids reading them through a
    // misaligned pointer.
    std::memcpy(&id, active.constData(), 4);
    // A window manager may keep the property and set it to 0 when no window is active.
    if (id == 0)
        return std::nullopt;
    return window(id);
}

std::optional<ActiveWindowApp::Window> ActiveWindowApp::window(quint32 id)
{
    if ((!d->displayName && sessionIsWayland()) || !d->open() || id == 0)
        return std::nullopt;
    // A window that is gone names no program: its properties would all read empty.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(d->connection, xcb_get_window_attributes(d->connection, id), nullptr);
    if (!attributes)
        return std::nullopt;
    std::free(attributes);
    Window info;
    info.id = id;
    const QByteArray pid = d->property(id, d->wmPid, XCB_ATOM_CARDINAL);
    // Without a usable property the pid keeps its default of 0.
    if (pid.size() == 4) {
        quint32 value = 0;
        std::memcpy(&value, pid.constData(), 4);
        info.pid = value;
    }
    // The UTF-8 title is preferred; the older WM_NAME is read in the local encoding only when that
    // one is empty.
    QByteArray title = d->property(id, d->wmName, d->utf8String);
    info.title = title.isEmpty() ? QString::fromLocal8Bit(d->property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                 : QString::fromUtf8(title);
    info.appId = appIdOf(id);
    return info;
}

bool ActiveWindowApp::activate(quint32 window)
{
    if ((!d->displayName && sessionIsWayland()) || !d->open() || window == 0)
        return false;
    // Source indication 2: a pager acting for the user, which window managers honour
    // without focus-stealing prevention.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = d->activeWindow;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root window with the substructure masks because that is where a
    // window manager listens; sent to the window itself it would reach the program instead.
    xcb_send_event(d->connection, 0, d->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // Without a window manager nobody answers the message: focus the window directly.
    xcb_set_input_focus(d->connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // No reply is awaited here, so without the flush both requests could stay in xcb's buffer. The
    // result true means they were sent, not that the window came to the front.
    xcb_flush(d->connection);
    return true;
}

quint32 ActiveWindowApp::selectionOwner(Selection selection)
{
    if ((!d->displayName && sessionIsWayland()) || !d->open())
        return 0;
    const xcb_atom_t atom = selection == Selection::primary ? d->primary : d->clipboard;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, atom), nullptr);
    // A failed request gives 0 as well, the same answer as a selection without an owner.
    const quint32 owner = reply ? reply->owner : 0;
    std::free(reply);
    return owner;
}

bool ActiveWindowApp::sameClient(quint32 a, quint32 b)
{
    if (!d->open() || a == 0 || b == 0)
        return false;
    // The server gives each client one resource base; every id it makes carries it.
    return (a & ~d->resourceMask) == (b & ~d->resourceMask);
}

QRect ActiveWindowApp::screenArea()
{
    if ((!d->displayName && sessionIsWayland()) || !d->open())
        return {};
    // Asked of the server each time, so a change of resolution shows in the next answer.
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, d->root), nullptr);
    const QRect area = reply ? QRect(0, 0, reply->width, reply->height) : QRect();
    std::free(reply);
    return area;
}

ActiveWindowApp::Pixels ActiveWindowApp::grab(const QRect &wanted)
{
    // The server refuses an image request that reaches outside the root, so the area is clipped
    // first: on a 1920x1080 screen, x -10 and width 100 become x 0 and width 90. Callers must take
    // the size from the result, not from their request. Without a connection screenArea() is
    // empty, and the return below keeps the null connection from being used.
    const QRect area = wanted.intersected(screenArea());
    if (area.isEmpty())
        return {};
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        d->connection,
        xcb_get_image(d->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d->root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    Pixels pixels;
    // 24- and 32-bit visuals both come as 32 bits a pixel, the rows unpadded.
    if (reply && (reply->depth == 24 || reply->depth == 32) &&
        xcb_get_image_data_length(reply) == area.width() * area.height() * 4) {
        pixels.width = area.width();
        pixels.height = area.height();
        // This constructor copies the bytes, so the pixels outlive the reply freed below.
        pixels.bgrx = QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                                 xcb_get_image_data_length(reply));
    }
    std::free(reply);
    return pixels;
}

std::optional<QString> ActiveWindowApp::appIdOf(quint32 window)
{
    // The order sets the preference: both properties name the application for the desktop, whereas
    // WM_CLASS is free text and serves as the last resort.
    for (xcb_atom_t name : {d->gtkApplicationId, d->kdeDesktopFile}) {
        const QByteArray id = d->property(window, name, d->utf8String);
        // Keeps only the text before the first NUL, in case the property carries a terminator.
        if (!id.isEmpty())
            return QString::fromUtf8(id).section(QChar(0), 0, 0);
    }
    // WM_CLASS holds two NUL-terminated strings, the instance and then the class.
    const QByteArray wmClass = d->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // "konsole\0Konsole\0" splits into "konsole", "Konsole" and an empty tail, so index 1 is the
    // class. The instance at index 0 is used only when the class is missing or empty.
    const QList<QByteArray> parts = wmClass.split('\0');
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        return QString::fromLocal8Bit(parts.at(1));
    if (!parts.isEmpty() && !parts.at(0).isEmpty())
        return QString::fromLocal8Bit(parts.at(0));
    return std::nullopt;
}

} // namespace orv
