// The active window followed through the server's own notices, on a private X server.
#include "platform/ActiveWindowWatch.h"
#include "support/VirtualDisplay.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// Plays the window manager: makes windows that name their process and says which
// one is active.
class FakeWindowManager {
public:
    explicit FakeWindowManager(const QString &display)
    {
        // The bytes need a name of their own, because constData points into them and they must
        // last through the connect call.
        const QByteArray name = display.toLocal8Bit();
        m_c = xcb_connect(name.constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_active = atom("_NET_ACTIVE_WINDOW");
        m_pid = atom("_NET_WM_PID");
    }
    ~FakeWindowManager() { xcb_disconnect(m_c); }
    // xcb_connect returns an object even when it fails, so the error has to be asked for here and
    // not read from a null pointer.
    bool ok() const { return !xcb_connection_has_error(m_c); }

    // The window is never mapped, since only its properties matter here. The process id is stored
    // as one 32-bit value, which is why pid has exactly that width.
    xcb_window_t window(quint32 pid)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, m_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        // Returns only once the server has the window and its process id, so an activation can
        // never name a window that is still unfinished.
        sync();
        return w;
    }
    void activate(xcb_window_t w)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, m_active, XCB_ATOM_WINDOW, 32, 1, &w);
        sync();
    }

private:
    // The 0 asks the server to create the name if it is not known yet, which a bare server without
    // a window manager needs. The reply is allocated by xcb and must be freed; a failed request
    // gives atom 0.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // The answer is thrown away. Waiting for it sends the buffered requests and proves that the
    // server has handled all the earlier ones.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_active = 0;
    xcb_atom_t m_pid = 0;
};

// Collects the reports. The tests block in waitFor without running an event loop, so the reports
// have to come from another thread, and the lock guards every access to the list.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<quint32, qint64>> windows; // id 0: none active

    void add(const std::optional<ActiveWindowApp::Window> &active)
    {
        std::lock_guard guard(lock);
        windows.emplace_back(active ? active->id : 0, active ? active->pid : 0);
        changed.notify_all();
    }
    // Returns at once if enough reports are already in, and gives up with false after five
    // seconds.
    bool waitFor(size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 5s, [&] { return windows.size() >= count; });
    }
    size_t size()
    {
        std::lock_guard guard(lock);
        return windows.size();
    }
};

TEST(ActiveWindowWatch, ReportsEachActiveWindowUntilItEnds)
{
    test::VirtualDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "Xvfb missing";
    FakeWindowManager wm(display.name());
    ASSERT_TRUE(wm.ok());
    const xcb_window_t editor = wm.window(4242);
    const xcb_window_t browser = wm.window(4343);

    Seen seen;
    {
        ActiveWindowWatch watch([&](const auto &active) { seen.add(active); }, display.name());
        ASSERT_TRUE(watch.isWatching());
        ASSERT_TRUE(seen.waitFor(1)); // how it stands at the start: nothing active yet
        wm.activate(editor);
        // Each change is awaited before the next one, which fixes the order of the three expected
        // entries.
        ASSERT_TRUE(seen.waitFor(2));
        wm.activate(browser);
        ASSERT_TRUE(seen.waitFor(3));
        // Declared after the watch, so the lock is released before the watch is destroyed and a
        // late report cannot block on it.
        std::lock_guard guard(seen.lock);
        EXPECT_EQ(seen.windows, (std::vector<std::pair<quint32, qint64>>{{0, 0}, {editor, 4242}, {browser, 4343}}));
    }
    // Once the watch is gone nothing calls back: a watch started after the change has
    // seen it, the old one has not.
    wm.activate(editor);
    Seen after;
    ActiveWindowWatch later([&](const auto &active) { after.add(active); }, display.name());
    ASSERT_TRUE(after.waitFor(1));
    {
        std::lock_guard guard(after.lock);
        EXPECT_EQ(after.windows.front().first, editor);
    }
    // Still the three reports from before the watch ended; the last activation added none.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ActiveWindowWatch, WithoutADisplayWatchesNothing)
{
    Seen seen;
    ActiveWindowWatch watch([&](const auto &active) { seen.add(active); }, QStringLiteral(":9876"));
    EXPECT_FALSE(watch.isWatching());
    // A working watch reports the starting state at once, so even that first report must be absent
    // here.
    EXPECT_EQ(seen.size(), 0u);
}

} // namespace
} // namespace orv
