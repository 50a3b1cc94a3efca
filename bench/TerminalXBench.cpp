// A terminal measured as a person meets it, through the X server: any terminal
// program, ours or another, side by side (bench/terminal-peers runs it).
//
//   keys <window> [keys]        real key events (XTest) into the window; for each,
//                               the time until a changed pixel of the window can be
//                               read back from the server. Letters go to the shell
//                               one at a time with a quiet spell between them, and
//                               Ctrl+U clears the line now and then.
//   start <command...>          starts the command and gives the time until its
//                               first window is mapped and until a pixel of the
//                               prompt's colour (xterm colour 201, magenta: the
//                               shell's PS1 must paint it) shows in a strip at the
//                               window's left edge, then the resident size of the
//                               process after two seconds.
//
// Prints one line of figures (milliseconds; kB for memory) for the script to read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

// The raw pixels of a region, row after row.
struct Grab {
    std::vector<char> bytes;
    int stride = 0;
    bool operator==(const Grab &) const = default;
};

Grab grab(Display *display, Window window, const Region &r)
{
    Grab out;
    XImage *image = XGetImage(display, window, r.x, r.y, unsigned(r.width), unsigned(r.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.stride = image->bytes_per_line;
    out.bytes.assign(image->data, image->data + size_t(image->bytes_per_line) * size_t(r.height));
    XDestroyImage(image);
    return out;
}

// The pixels of `r` that differ between two grabs (32-bit pixels), as a part of the region.
Region changedArea(const Grab &a, const Grab &b, const Region &r)
{
    int top = -1, bottom = -1, left = r.width, right = -1;
    for (int y = 0; y < r.height; ++y) {
        const size_t at = size_t(y) * size_t(a.stride);
        if (std::memcmp(a.bytes.data() + at, b.bytes.data() + at, size_t(a.stride)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        for (int x = 0; x < r.width; ++x) {
            if (std::memcmp(a.bytes.data() + at + size_t(x) * 4, b.bytes.data() + at + size_t(x) * 4, 4) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (top < 0 || right < 0)
        return {};
    return {r.x + left, r.y + top, right - left + 1, bottom - top + 1};
}

// What is read back after each key, the same size for every terminal so that the
// figure measures the terminals and not the read-back (a grab's cost grows with its
// size): from a little left of where the first key showed, wide enough for the line
// of letters typed before each Ctrl+U at any usual font, and a few rows high.
constexpr int kWatchedWidth = 480;
constexpr int kWatchedMargin = 40;

Region watchedArea(const Region &firstChange, const Region &whole)
{
    Region out;
    out.x = std::clamp(firstChange.x - kWatchedMargin, 0, std::max(0, whole.width - kWatchedWidth));
    out.width = std::min(kWatchedWidth, whole.width - out.x);
    out.y = std::max(0, firstChange.y - 2);
    out.height = std::min(firstChange.height + 4, whole.height - out.y);
    return out;
}

void sleepMillis(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void tap(Display *display, KeySym key, bool control = false)
{
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display, key);
    if (control)
        XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    XFlush(display);
}

void printQuantiles(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("%s n/a\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    std::printf("%s median %.2f p10 %.2f p90 %.2f n %zu\n", what, at(0.5), at(0.1), at(0.9), values.size());
}

int keys(Display *display, Window window, int count)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "no such window\n");
        return 1;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    const Region whole{0, 0, attributes.width, attributes.height};
    tap(display, XK_u, true);
    sleepMillis(700); // anything the first key sets off (a fading overlay) is over

    // The first keys find where the typed text shows (slow whole-window grabs); after
    // that only an area of the same size for every terminal around it is read, so a
    // grab costs well under a millisecond.
    Region band;
    std::vector<double> millis;
    for (int i = 0; i < count + 3; ++i) {
        if (i % 30 == 0 && i > 0) {
            tap(display, XK_u, true);
            sleepMillis(150);
        }
        const Region &watched = band.height > 0 ? band : whole;
        const Grab before = grab(display, window, watched);
        const auto sent = Clock::now();
        tap(display, XK_a + KeySym(i % 26));
        Grab now;
        bool changed = false;
        while (millisSince(sent) < 1000) {
            now = grab(display, window, watched);
            if (now != before) {
                changed = true;
                break;
            }
        }
        const double took = millisSince(sent);
        if (!changed) {
            std::fprintf(stderr, "key %d showed no change\n", i);
        } else if (i >= 3) {
            millis.push_back(took);
        } else {
            const Region found = changedArea(before, now, watched);
            if (band.height == 0 && found.height > 0)
                band = watchedArea(found, whole);
        }
        // A person's pace; whatever else the key changed has settled by then.
        sleepMillis(40);
    }
    if (getenv("ORV_ALL_TIMES"))
        for (double v : millis)
            std::fprintf(stderr, "%.2f ", v);
    printQuantiles("keys", millis);
    std::fprintf(stderr, "read back %dx%d at %d,%d of %dx%d\n", band.width, band.height, band.x, band.y, whole.width,
                 whole.height);
    return 0;
}

long residentKilobytes(pid_t pid)
{
    // The process and its children (a shell started by the terminal is not counted:
    // only the terminal's own process is read here).
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Watches a window for the prompt's colour. Only a strip at the window's left edge is
// read, where every terminal draws the start of its first line (the prompt's first two
// cells are magenta), and through shared memory where the server offers it: the whole
// window read with XGetImage and scanned pixel by pixel took several milliseconds a look
// for a large window (ours) and less for a small one, and the server, busy sending it,
// served the terminal being measured later. A strip of the same size for every terminal
// keeps the watcher's cost out of the figure.
class PromptWatch {
public:
    static constexpr int kStripWidth = 96;
    static constexpr int kStripHeight = 400;

    explicit PromptWatch(Display *display) : m_display(display)
    {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        m_useShm = XShmQueryVersion(display, &major, &minor, &pixmaps) != 0;
    }
    ~PromptWatch() { release(); }

    bool found(Window window)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        const int width = std::min(attributes.width, kStripWidth);
        const int height = std::min(attributes.height, kStripHeight);
        if (width <= 0 || height <= 0)
            return false;
        XImage *image = nullptr;
        if (m_useShm && prepare(attributes, width, height)) {
            if (XShmGetImage(m_display, window, m_image, 0, 0, AllPlanes))
                image = m_image;
        }
        XImage *copied = nullptr;
        if (!image) {
            copied = XGetImage(m_display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
            image = copied;
        }
        if (!image)
            return false;
        const bool hit = hasPromptColour(image, width, height);
        if (copied)
            XDestroyImage(copied);
        return hit;
    }

private:
    // Magenta, or magenta seen through a translucent layer over it (OrvaneTerm's
    // greeting covers an idle tab): red and blue alike, green lower.
    static bool isPromptColour(unsigned long p)
    {
        const int red = int((p >> 16) & 0xFF), green = int((p >> 8) & 0xFF), blue = int(p & 0xFF);
        return std::abs(red - blue) <= 8 && red - green >= 12 && blue - green >= 12;
    }

    static bool hasPromptColour(XImage *image, int width, int height)
    {
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < height; ++y) {
            if (direct) {
                const auto *row = reinterpret_cast<const uint32_t *>(image->data + size_t(y) * size_t(image->bytes_per_line));
                for (int x = 0; x < width; ++x)
                    if (isPromptColour(row[x]))
                        return true;
            } else {
                for (int x = 0; x < width; ++x)
                    if (isPromptColour(XGetPixel(image, x, y)))
                        return true;
            }
        }
        return false;
    }

    bool prepare(const XWindowAttributes &attributes, int width, int height)
    {
        if (m_image && m_image->width == width && m_image->height == height)
            return true;
        release();
        m_image = XShmCreateImage(m_display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &m_shm,
                                  unsigned(width), unsigned(height));
        if (!m_image)
            return false;
        m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        if (m_shm.shmid < 0) {
            release();
            return false;
        }
        m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        // Removed now: the segment goes once both sides have let go of it.
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        if (m_shm.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(m_display, &m_shm)) {
            m_shm.shmaddr = nullptr;
            release();
            return false;
        }
        XSync(m_display, False);
        m_attached = true;
        return true;
    }

    void release()
    {
        if (m_attached)
            XShmDetach(m_display, &m_shm);
        m_attached = false;
        if (m_shm.shmaddr && m_shm.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(m_shm.shmaddr);
        m_shm.shmaddr = nullptr;
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        m_image = nullptr;
    }

    Display *m_display;
    bool m_useShm = false;
    bool m_attached = false;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_shm{};
};

// Paints the whole screen in one plain colour. The server keeps a closed window's
// pixels where nothing repaints them (the root window here has no background), and a
// new window's pixels read back before it paints its own would otherwise show the
// previous terminal's prompt.
void blankScreen(Display *display)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.override_redirect = True;
    const Window cover =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(DisplayWidth(display, screen)),
                      unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
}

int start(Display *display, char **command, int settleMillis)
{
    const Window root = DefaultRootWindow(display);
    blankScreen(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const auto started = Clock::now();
    if (getenv("ORV_ALL_TIMES")) // the launch on the monotonic clock, to line up with traces of the terminal
        std::fprintf(stderr, "launched %.3f\n",
                     std::chrono::duration<double, std::milli>(started.time_since_epoch()).count());
    const pid_t pid = fork();
    if (pid == 0) {
        // The terminal's own output would hold the reader of ours open after we end.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setsid();
        execvp(command[0], command);
        _exit(127);
    }
    double mapped = -1;
    double prompt = -1;
    Window window = 0;
    PromptWatch watch(display);
    while (millisSince(started) < 20000 && prompt < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && mapped < 0) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, event.xmap.window, &a) && a.width > 50 && a.height > 50) {
                    mapped = millisSince(started);
                    window = event.xmap.window;
                }
            }
        }
        if (window != 0 && watch.found(window)) {
            prompt = millisSince(started);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    sleepMillis(settleMillis);
    const long rss = residentKilobytes(pid);
    std::printf("start window %.1f prompt %.1f rss %ld window-id %lu pid %d\n", mapped, prompt, rss, window, int(pid));
    std::fflush(stdout);
    if (getenv("ORV_KEEP_RUNNING") == nullptr) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return prompt < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s keys <window> [keys] | start <command...>\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 1;
    }
    int status = 2;
    if (std::strcmp(argv[1], "keys") == 0)
        status = keys(display, Window(std::strtoul(argv[2], nullptr, 0)), argc > 3 ? std::atoi(argv[3]) : 200);
    else if (std::strcmp(argv[1], "start") == 0)
        status = start(display, argv + 2, getenv("ORV_SETTLE_MS") ? std::atoi(getenv("ORV_SETTLE_MS")) : 2000);
    XCloseDisplay(display);
    return status;
}
