// Capture and write-back primitives against a GTK text window (zenity) on a private
// X server, with the accessibility bus of the test's own D-Bus session.
#include "platform/ActiveWindowApp.h"
#include "platform/AtSpiReader.h"
#include "platform/SyntheticKeys.h"
#include "quickassist/SelectionCapture.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>

namespace orv {
namespace {

bool hasTools()
{
    for (const char *tool : {"zenity", "xdotool", "xclip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

QString run(const QString &display, const QString &program, const QStringList &args, const QByteArray &input = {},
            int timeoutMs = 10000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// There is no window manager: the test says which window is active, as one would.
void markActive(const QString &display, quint32 window)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(atom);
    // A round trip: the server has applied the change before another client asks.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

class GtkPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasTools() || display.name().isEmpty())
            GTEST_SKIP() << "zenity, xdotool, xclip or Xvfb missing";
        QFile file(dir.filePath(QStringLiteral("nota.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("primeira linha\nsegunda linha");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("atspi"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        zenity.setProcessEnvironment(env);
        zenity.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                                QStringLiteral("--filename=") + file.fileName()});
        ASSERT_TRUE(zenity.waitForStarted(5000));
        const QString found = run(display.name(), QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(zenity.processId())},
                                  {}, 60000); // a loaded machine can take long to map the first window
        window = found.split(u'\n', Qt::SkipEmptyParts).value(0).toUInt();
        ASSERT_NE(window, 0u);
        markActive(display.name(), window);
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
        QTest::qWait(300);
    }

    void TearDown() override
    {
        zenity.kill();
        zenity.waitForFinished(3000);
    }

    test::VirtualDisplay display;
    QTemporaryDir dir;
    QProcess zenity;
    quint32 window = 0;
};

TEST_F(GtkPeer, WindowFactsSelectionOwnerAndPostedKeys)
{
    ActiveWindowApp x(display.name());
    std::optional<ActiveWindowApp::Window> active;
    (void)QTest::qWaitFor([&] { return (active = x.activeWindow()).has_value() && active->pid; }, 5000);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, window);
    EXPECT_EQ(active->pid, zenity.processId());
    EXPECT_TRUE(active->appId.has_value());

    // Select all: the text view owns PRIMARY; a posted Ctrl+C fills CLIPBOARD.
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    QTest::qWait(200);
    EXPECT_TRUE(x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::primary), window));
    ASSERT_TRUE(SyntheticKeys::post(SyntheticKeys::Press::copy, display.name()));
    QTest::qWait(300);
    EXPECT_EQ(run(display.name(), QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                           QStringLiteral("clipboard")}),
              QStringLiteral("primeira linha\nsegunda linha"));
    EXPECT_TRUE(x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::clipboard), window));

    // A posted Ctrl+V replaces the selection with the clipboard's text.
    QProcess clip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    clip.setProcessEnvironment(env);
    clip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-loops"), QStringLiteral("3")});
    clip.write("texto novo");
    clip.closeWriteChannel();
    QTest::qWait(300);
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    ASSERT_TRUE(SyntheticKeys::post(SyntheticKeys::Press::paste, display.name()));
    QTest::qWait(300);
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    ASSERT_TRUE(SyntheticKeys::post(SyntheticKeys::Press::copy, display.name()));
    QTest::qWait(300);
    EXPECT_EQ(run(display.name(), QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                           QStringLiteral("clipboard")}),
              QStringLiteral("texto novo"));
    clip.kill();
    clip.waitForFinished(1000);
}

TEST_F(GtkPeer, ReadsAndWritesTheFieldThroughTheAccessibilityBus)
{
    AtSpiReader reader;
    std::optional<AtSpiReader::Element> app;
    (void)QTest::qWaitFor([&] { return (app = reader.application(zenity.processId())).has_value(); }, 5000);
    if (!app)
        GTEST_SKIP() << "the accessibility bus does not serve this session";
    // The toolkit reports focus only once the window has taken it; on a busy machine
    // that can trail the mapping, so give the focus again while waiting.
    std::optional<AtSpiReader::Element> focused;
    for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
        (void)QTest::qWaitFor([&] { return (focused = reader.focusedElement(*app)).has_value(); }, 1000);
    }
    ASSERT_TRUE(focused.has_value());
    EXPECT_EQ(reader.role(*focused), QStringLiteral("AXTextArea"));
    EXPECT_TRUE(reader.isEditable(*focused));
    EXPECT_EQ(reader.text(*focused), QStringLiteral("primeira linha\nsegunda linha"));
    ASSERT_TRUE(reader.replaceText(*focused, {0, 8}, QStringLiteral("única")));
    EXPECT_EQ(reader.text(*focused), QStringLiteral("única linha\nsegunda linha"));

    // The whole road: the caret's paragraph with the field around it, then a paste into
    // the same field through the bus, the text on the clipboard first.
    qputenv("DISPLAY", display.name().toLocal8Bit());
    // The grant the repair card gives; the bus may still be starting its settings service.
    ASSERT_TRUE(QTest::qWaitFor([] { return AtSpiReader::setEnabled(true); }, 20000));
    QStringList copied;
    SelectionCapture capture(SelectionCapture::Services{[&](const QString &t) { copied.append(t); }, {}});
    // The window's facts can lag behind its mapping on a busy machine: ask again briefly.
    markActive(display.name(), window);
    QuickAssistCapture c;
    (void)QTest::qWaitFor([&] { return (c = capture.capture(6000)).source.has_value(); }, 15000);
    copied.clear();
    ASSERT_TRUE(c.source.has_value());
    EXPECT_EQ(c.source->processID, zenity.processId());
    EXPECT_EQ(c.origin, QuickAssistOrigin::cursorParagraph);
    // The view keeps its caret at the end of the loaded text: the last paragraph.
    EXPECT_EQ(c.text, QStringLiteral("segunda linha"));
    EXPECT_TRUE(c.targetIsEditable);
    ASSERT_TRUE(c.context.has_value());
    EXPECT_EQ(c.context->before, QStringLiteral("única linha\n"));
    EXPECT_EQ(c.context->after, QString());
    EXPECT_TRUE(capture.paste(QStringLiteral("Nova "), c.source, false));
    EXPECT_EQ(copied, QStringList{QStringLiteral("Nova ")});
    EXPECT_TRUE(reader.text(*focused)->contains(QStringLiteral("Nova ")));
    qunsetenv("DISPLAY");
}

} // namespace
} // namespace orv
