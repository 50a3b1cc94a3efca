// The clipboard history on a real X server: copies made by another client (xclip, or
// this program run again as an offerer) reach the store through XFixes, the source is
// the active window's class, a password manager in front or a concealed hint keeps the
// text out, and the application's own write is not recorded. The store needs the xcb
// platform, so the parent test starts Xvfb and runs this binary again on it.
#include "config/ClipboardSettings.h"
#include "platform/ActiveWindowApp.h"
#include "tools/ClipboardHistoryStore.h"

#include "support/SettingPins.h"
#include "support/VirtualDisplay.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <cstring>

#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

const char kChildVariable[] = "ORV_CLIPBOARD_X11_CHILD";
const char kOfferVariable[] = "ORV_CLIPBOARD_X11_OFFER";

// A window of a given class made the active one, as a window manager would announce it.
class FakeDesktop {
public:
    FakeDesktop() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~FakeDesktop() { xcb_disconnect(m_connection); }

    void activate(const QByteArray &instance, const QByteArray &windowClass)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray wmClass = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
        std::free(atom);
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// Another client owns the clipboard with `text` until it is gone.
class Copier {
public:
    explicit Copier(const QString &text, const QString &selection = u"clipboard"_s)
    {
        m_xclip.start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, selection});
        m_xclip.waitForStarted(5000);
        m_xclip.write(text.toUtf8());
        m_xclip.closeWriteChannel();
    }
    ~Copier()
    {
        m_xclip.kill();
        m_xclip.waitForFinished(5000);
    }

private:
    QProcess m_xclip;
};

// Serves the event loop until the clipboard has announced a new owner and that owner
// offers `text` (the text alone can be read before XFixes tells of the change).
bool waitForCopy(QClipboard *clipboard, const QString &text, QClipboard::Mode mode = QClipboard::Clipboard)
{
    bool changed = false;
    QObject context;
    QObject::connect(clipboard, &QClipboard::changed, &context, [&](QClipboard::Mode m) { changed |= m == mode; });
    return QTest::qWaitFor([&] { return changed && clipboard->text(mode) == text; }, 10000);
}

// Serves the event loop until the clipboard has announced that its owner is gone.
bool waitForNoOwner(QClipboard *clipboard)
{
    bool changed = false;
    QObject context;
    QObject::connect(clipboard, &QClipboard::dataChanged, &context, [&] { changed = true; });
    return QTest::qWaitFor([&] { return changed && clipboard->text().isEmpty(); }, 10000);
}

// Another client takes the primary selection, and this one waits for the notice: the X
// server sends its events in order, so every notice of what came before has been handled.
bool syncWithServer(QClipboard *clipboard)
{
    static int round = 0;
    const QString marker = u"sync %1"_s.arg(++round);
    Copier copy(marker, u"primary"_s);
    return waitForCopy(clipboard, marker, QClipboard::Selection);
}

QProcess *startSelf(const char *variable, const QString &filter, const QString &display)
{
    auto *child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), u"1"_s);
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_s + filter});
    return child;
}

TEST(ClipboardOnX11, RulesHoldForCopiesOfOtherClients)
{
    if (QStandardPaths::findExecutable(u"xclip"_s).isEmpty())
        GTEST_SKIP() << "xclip is not installed";
    VirtualDisplay x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "Xvfb is not available";
    std::unique_ptr<QProcess> child(startSelf(kChildVariable, u"ClipboardOnX11Child.*"_s, x.name()));
    ASSERT_TRUE(child->waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(child->readAll());
    EXPECT_EQ(child->exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(u"[  PASSED  ] 1 test"_s)) << output.toStdString();
}

TEST(ClipboardOnX11Child, RecordsOtherClientsCopiesWithTheirSource)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs on the parent test's X server";
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    SettingsWorld settings;
    settings.config.set(Settings::clipboardHistoryEnabled, true);
    QClipboard *clipboard = QGuiApplication::clipboard();
    ActiveWindowApp active;
    ClipboardHistoryStore store(settings.tmp.filePath(u"clipboard-history.json"_s),
                                ClipboardHistoryStore::Services{settings.config, settings.writer, clipboard,
                                                                [&] { return active.current(); }});
    store.startIfEnabled();
    FakeDesktop desktop;

    desktop.activate("xterm", "Editor");
    {
        Copier copy(u"  from another client\n"_s);
        ASSERT_TRUE(waitForCopy(clipboard, u"  from another client\n"_s));
        store.poll();
    }
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries().first().text, u"from another client"_s);
    EXPECT_EQ(store.entries().first().sourceApp, u"Editor"_s);

    desktop.activate("bitwarden", "Bitwarden");
    {
        Copier copy(u"a password"_s);
        ASSERT_TRUE(waitForCopy(clipboard, u"a password"_s));
        store.poll();
    }
    EXPECT_EQ(store.entries().size(), 1) << "the password manager was in front";

    desktop.activate("xterm", "Editor");
    std::unique_ptr<QProcess> offer(startSelf(kOfferVariable, u"ClipboardOnX11Offer.*"_s, qEnvironmentVariable("DISPLAY")));
    ASSERT_TRUE(waitForCopy(clipboard, u"s3cr3t value"_s));
    store.poll();
    EXPECT_EQ(store.entries().size(), 1) << "the offer carried the password manager's hint";
    offer->kill();
    offer->waitForFinished(5000);
    ASSERT_TRUE(waitForNoOwner(clipboard));
    store.poll(); // the offer's end: nothing to record

    store.copyText(u"own write"_s);
    ASSERT_TRUE(syncWithServer(clipboard)); // the notices of the own write, if any, have come
    store.poll();
    EXPECT_EQ(store.entries().size(), 1);
    EXPECT_EQ(clipboard->text(), u"own write"_s);
}

// Offers a text marked secret the way KDE's password managers do, until killed.
TEST(ClipboardOnX11Offer, OffersAConcealedText)
{
    if (!qEnvironmentVariableIsSet(kOfferVariable))
        GTEST_SKIP() << "runs for the child test";
    auto *data = new QMimeData;
    data->setText(u"s3cr3t value"_s);
    data->setData(u"x-kde-passwordManagerHint"_s, "secret");
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Served until the parent ends this process; the limit is for a parent gone wrong.
    (void)QTest::qWaitFor([&] { return !clipboard->ownsClipboard(); }, 30000);
}

} // namespace
} // namespace orv::test
