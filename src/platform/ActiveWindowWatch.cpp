#include "platform/ActiveWindowWatch.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace orv {

struct ActiveWindowWatch::Private {
    std::thread thread;
    int wake = -1; // written once to end the thread
    std::shared_future<bool> watching;
};

namespace {

// The watch's connection: its root, the active window's atom and the notices asked
// for; none when the display cannot be reached.
struct Watched {
    xcb_connection_t *connection = nullptr;
    xcb_atom_t activeAtom = 0;
};

std::optional<Watched> connectWatch(const std::optional<QString> &displayName)
{
    const QByteArray name = displayName ? displayName->toLocal8Bit() : QByteArray();
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(displayName ? name.constData() : nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data ? it.data->root : 0;
    // Made if missing: a window manager that starts later sets the same atom.
    static constexpr char kActive[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(kActive)), kActive), nullptr);
    const xcb_atom_t activeAtom = atom ? atom->atom : 0;
    std::free(atom);
    if (root == 0 || activeAtom == 0) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    // The event mask is this connection's own: other clients' masks on the root stay.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return Watched{connection, activeAtom};
}

} // namespace

ActiveWindowWatch::ActiveWindowWatch(Changed changed, std::optional<QString> displayName)
    : d(std::make_unique<Private>())
{
    std::promise<bool> watching;
    d->watching = watching.get_future().share();
    if (!displayName && ActiveWindowApp::sessionIsWayland()) {
        watching.set_value(false);
        return;
    }
    d->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wake < 0) {
        watching.set_value(false);
        return;
    }
    // The connection is made on the thread too: its handshake and the atom's round trip
    // would otherwise hold the caller, at start the window's build.
    d->thread = std::thread([watching = std::move(watching), wake = d->wake, changed = std::move(changed),
                             displayName = std::move(displayName)]() mutable {
        const std::optional<Watched> watched = connectWatch(displayName);
        watching.set_value(watched.has_value());
        if (!watched)
            return;
        xcb_connection_t *connection = watched->connection;
        // Its own reader too: the shared one is for callers that ask now and then.
        ActiveWindowApp reader(displayName);
        changed(reader.activeWindow());
        pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            bool moved = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t *>(event)->atom == watched->activeAtom)
                    moved = true;
                std::free(event);
            }
            if (xcb_connection_has_error(connection))
                break;
            if (moved)
                changed(reader.activeWindow());
            fds[0].revents = fds[1].revents = 0;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents != 0)
                break;
        }
        xcb_disconnect(connection);
    });
}

ActiveWindowWatch::~ActiveWindowWatch()
{
    if (d->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(d->wake, &one, sizeof one);
        d->thread.join();
    }
    if (d->wake >= 0)
        ::close(d->wake);
}

bool ActiveWindowWatch::isWatching() const
{
    return d->watching.get();
}

} // namespace orv
