// Capture and write-back against real GTK windows (zenity) on a private X server, with
// the accessibility bus of the test's own D-Bus session: the primitives, the whole road
// from a selection to the corrected field, a password field, and this application's
// own window in front.
#include "ai/LLMSession.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "platform/ActiveWindowApp.h"
#include "platform/AtSpiReader.h"
#include "platform/SyntheticKeys.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistService.h"
#include "quickassist/SelectionCapture.h"
#include "support/InMemorySecretStore.h"
#include "support/VirtualDisplay.h"
#include "support/fakes/OllamaFake.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace orv {
namespace {

using test::OllamaFake;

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

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// There is no window manager: the test says which window is active, as one would.
void markActive(const QString &display, quint32 window)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t atom = internAtom(c, "_NET_ACTIVE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_WINDOW, 32, 1, &window);
    // A round trip: the server has applied the change before another client asks.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// One X server for every test of the process, made on first use: the application's
// shared window reader stays on the display it first opened, as it does in the
// application.
const QString &sharedDisplayName()
{
    static test::VirtualDisplay display;
    static const QString name = [] {
        if (!display.name().isEmpty())
            qputenv("DISPLAY", display.name().toLocal8Bit());
        return display.name();
    }();
    return name;
}

class GtkPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasTools() || displayName().isEmpty())
            GTEST_SKIP() << "zenity, xdotool, xclip or Xvfb missing";
    }

    void TearDown() override
    {
        if (zenity.state() != QProcess::NotRunning) {
            zenity.kill();
            zenity.waitForFinished(3000);
        }
    }

    static QString displayName() { return sharedDisplayName(); }

    // Starts zenity with `args`, waits for its window and puts it in front.
    void startZenity(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), displayName());
        env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("atspi"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        zenity.setProcessEnvironment(env);
        zenity.start(QStringLiteral("zenity"), args);
        ASSERT_TRUE(zenity.waitForStarted(5000));
        // A search gives up when a window it walks goes away meanwhile (the last test's
        // peer closing), so it is asked again until the window shows; a loaded machine can
        // take long to map it.
        const auto search = [&] {
            const QString found = run(displayName(), QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(zenity.processId())});
            window = found.split(u'\n', Qt::SkipEmptyParts).value(0).toUInt();
            return window != 0 || zenity.state() == QProcess::NotRunning;
        };
        (void)QTest::qWaitFor(search, 60000);
        ASSERT_NE(window, 0u) << "zenity: " << zenity.readAllStandardError().toStdString();
        markActive(displayName(), window);
        focusWindow();
    }

    void focusWindow() { run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)}); }

    void startTextView(const QByteArray &text)
    {
        QFile file(dir.filePath(QStringLiteral("nota.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        startZenity({QStringLiteral("--text-info"), QStringLiteral("--editable"),
                     QStringLiteral("--filename=") + file.fileName()});
    }

    // The peer's focused element over the accessibility bus; none when the bus does not
    // serve this session. The toolkit reports focus only once the window has taken it,
    // which on a busy machine can trail the mapping: the focus is given again meanwhile.
    std::optional<AtSpiReader::Element> focusedField(AtSpiReader &reader)
    {
        std::optional<AtSpiReader::Element> app;
        (void)QTest::qWaitFor([&] { return (app = reader.application(zenity.processId())).has_value(); }, 5000);
        if (!app)
            return std::nullopt;
        std::optional<AtSpiReader::Element> focused;
        for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
            focusWindow();
            (void)QTest::qWaitFor([&] { return (focused = reader.focusedElement(*app)).has_value(); }, 1000);
        }
        return focused;
    }

    QTemporaryDir dir;
    QProcess zenity;
    quint32 window = 0;
};

TEST_F(GtkPeer, WindowFactsSelectionOwnerAndPostedKeys)
{
    startTextView("primeira linha\nsegunda linha");
    ActiveWindowApp x(displayName());
    std::optional<ActiveWindowApp::Window> active;
    (void)QTest::qWaitFor([&] { return (active = x.activeWindow()).has_value() && active->pid; }, 5000);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, window);
    EXPECT_EQ(active->pid, zenity.processId());
    EXPECT_TRUE(active->appId.has_value());

    // Select all: the text view owns PRIMARY; a posted Ctrl+C fills CLIPBOARD.
    run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::primary), window); }, 5000));
    const auto clipboardText = [&] {
        return run(displayName(), QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    };
    ASSERT_TRUE(SyntheticKeys::post(SyntheticKeys::Press::copy, displayName()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == QStringLiteral("primeira linha\nsegunda linha"); }, 5000));
    EXPECT_TRUE(x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::clipboard), window));

    // A posted Ctrl+V replaces the selection with the clipboard's text.
    QProcess clip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName());
    clip.setProcessEnvironment(env);
    clip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-loops"), QStringLiteral("3")});
    clip.write("texto novo");
    clip.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::clipboard), window); }, 5000));
    run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    ASSERT_TRUE(SyntheticKeys::post(SyntheticKeys::Press::paste, displayName()));
    // Read back as a person would: select all and copy again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
            return SyntheticKeys::post(SyntheticKeys::Press::copy, displayName()) &&
                   QTest::qWaitFor([&] { return x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::clipboard), window); }, 2000) &&
                   clipboardText() == QStringLiteral("texto novo");
        },
        10000));
    clip.kill();
    clip.waitForFinished(1000);
}

TEST_F(GtkPeer, ReadsAndWritesTheFieldThroughTheAccessibilityBus)
{
    startTextView("primeira linha\nsegunda linha");
    AtSpiReader reader;
    const std::optional<AtSpiReader::Element> focused = focusedField(reader);
    if (!focused)
        GTEST_SKIP() << "the accessibility bus does not serve this session";
    EXPECT_EQ(reader.role(*focused), QStringLiteral("AXTextArea"));
    EXPECT_TRUE(reader.isEditable(*focused));
    EXPECT_EQ(reader.text(*focused), QStringLiteral("primeira linha\nsegunda linha"));
    ASSERT_TRUE(reader.replaceText(*focused, {0, 8}, QStringLiteral("única")));
    EXPECT_EQ(reader.text(*focused), QStringLiteral("única linha\nsegunda linha"));

    // The whole road: the caret's paragraph with the field around it, then a paste into
    // the same field through the bus, the text on the clipboard first.
    // The grant the repair card gives; the bus may still be starting its settings service.
    ASSERT_TRUE(QTest::qWaitFor([] { return AtSpiReader::setEnabled(true); }, 20000));
    QStringList copied;
    FrontmostAppTracker tracker;
    AtSpiReader accessibility;
    SelectionCapture capture(tracker, accessibility, SelectionCapture::Services{[&](const QString &t) { copied.append(t); }, {}, {}, {}});
    // The window's facts can lag behind its mapping on a busy machine: ask again briefly.
    markActive(displayName(), window);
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
}

// A Quick Assist session over a real capture and write-back and a loopback model.
class GtkSession : public GtkPeer {
protected:
    void SetUp() override
    {
        GtkPeer::SetUp();
        if (IsSkipped())
            return;
        config.setText("ollamaBaseURL", fake.baseUrl().toString());
        config.setText("quickAssistIncludeScreenshot", QStringLiteral("false"));
        QuickAssistService::Platform platform;
        platform.capture = [this] { return capture.capture(6000); };
        platform.paste = [this](const QString &text, const std::optional<QuickAssistSource> &source, bool submit) {
            return capture.paste(text, source, submit);
        };
        platform.copy = [this](const QString &text) { copied.append(text); };
        service = std::make_unique<QuickAssistService>(
            QuickAssistService::Services{config, session, profiles, outcomes, recents, metrics, platform});
    }

    // Grants the accessibility switch and starts a session on the window in front.
    void startSession()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return AtSpiReader::setEnabled(true); }, 20000));
        markActive(displayName(), window);
        bool done = false;
        service->startSession([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    }

    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->phase().is(QuickAssistPhase::Kind::running); }, 15000));
    }

    QTemporaryDir tmp;
    StoreWriter writer;
    OrvPersistence persistence{tmp.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    LLMSession session{LLMSession::Configuration{std::chrono::seconds(5), std::chrono::seconds(10), false}};
    OllamaFake fake;
    QuickAssistProfileStore profiles{tmp.path(), writer};
    QuickAssistOutcomeStore outcomes{tmp.path(), writer};
    QuickAssistRecentsStore recents{tmp.path(), writer};
    QuickAssistMetricsStore metrics{tmp.path(), writer, [] { return false; }};
    QStringList copied;
    FrontmostAppTracker tracker;
    AtSpiReader accessibility;
    SelectionCapture capture{tracker, accessibility, SelectionCapture::Services{[this](const QString &t) { copied.append(t); }, {}, {}, {}}};
    std::unique_ptr<QuickAssistService> service;
};

struct FieldCase {
    const char *name;
    bool entry; // a one-line GtkEntry, else an editable GtkTextView
};

class MisspeltSelection : public GtkSession, public ::testing::WithParamInterface<FieldCase> {};

// The selection used to be read while the hot key still held the keyboard, with no
// focused field: it counted as text to understand, offered copying only, and "Corrigir"
// left the field as it was.
TEST_P(MisspeltSelection, IsOfferedForCorrectionAndCorrectedInTheField)
{
    if (GetParam().entry) {
        startZenity({QStringLiteral("--entry"), QStringLiteral("--text=Nota"), QStringLiteral("--entry-text=teh cat")});
    } else {
        startTextView("teh cat");
        run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
    }
    AtSpiReader reader;
    const std::optional<AtSpiReader::Element> field = focusedField(reader);
    if (!field)
        GTEST_SKIP() << "the accessibility bus does not serve this session";
    EXPECT_TRUE(reader.isEditable(*field));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.selectedRange(*field).value_or(AtSpiReader::Range{}).length == 7; }, 5000));
    EXPECT_TRUE(reader.interfaces(*field).contains(QStringLiteral("org.a11y.atspi.EditableText")));

    startSession();
    QuickAssistService &s = *service;
    EXPECT_EQ(s.originalText(), QStringLiteral("teh cat"));
    ASSERT_TRUE(s.source().has_value());
    EXPECT_EQ(s.source()->processID, zenity.processId());
    EXPECT_EQ(s.intent().situation, QuickAssistSituation::modifyOutgoing);
    ASSERT_FALSE(s.primaryActions().isEmpty());
    EXPECT_EQ(s.primaryActions().first(), QuickAssistAction::fix);
    EXPECT_EQ(s.intent().openingAction(), QuickAssistAction::fix);
    EXPECT_EQ(s.applyMode(), QuickAssistApplyMode::replaceSelection);

    fake.enqueue(OllamaFake::chatStream({QStringLiteral("===REVISAO===\n- \"teh\" é \"the\"\n"),
                                         QStringLiteral("===PROPOSTA===\nThe cat")}));
    s.run(QuickAssistAction::fix);
    waitIdle();
    ASSERT_EQ(s.replaceableText(), QStringLiteral("The cat"));
    std::optional<bool> written;
    s.applyToSource(false, [&](bool ok) { written = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 15000));
    EXPECT_TRUE(*written);
    EXPECT_EQ(reader.text(*field), QStringLiteral("The cat"));
    EXPECT_EQ(copied, QStringList{QStringLiteral("The cat")}) << "the text is on the clipboard too";
}

INSTANTIATE_TEST_SUITE_P(Gtk, MisspeltSelection,
                         ::testing::Values(FieldCase{"entry", true}, FieldCase{"text_view", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A password entry used to be passed over: the capture went on to the window's other
// text and sent that.
TEST_F(GtkSession, APasswordFieldIsRefusedByItsRoleAndNothingIsSent)
{
    startZenity({QStringLiteral("--password")});
    AtSpiReader reader;
    const std::optional<AtSpiReader::Element> field = focusedField(reader);
    if (!field)
        GTEST_SKIP() << "the accessibility bus does not serve this session";
    run(displayName(), QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("s3nha")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.text(*field).value_or(QString()).size() == 5; }, 5000));

    startSession();
    QuickAssistService &s = *service;
    EXPECT_EQ(s.originalText(), QString(5, QChar(0x2022))) << "only as many dots as the field holds";
    EXPECT_FALSE(s.context().has_value());
    s.run(QuickAssistAction::fix);
    EXPECT_EQ(s.phase(), QuickAssistPhase::failed(QStringLiteral("Isto é um campo de senha. O Quick Assist não lê esse conteúdo.")));
    EXPECT_TRUE(fake.requests().isEmpty());
}

// An X window of this process, with the focus: what a terminal tab of the application
// is to the server.
class OwnWindow {
public:
    explicit OwnWindow(const QString &display) : m_c(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_id = xcb_generate_id(m_c);
        const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_id, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, internAtom(m_c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        xcb_map_window(m_c, m_id);
        focus();
    }
    ~OwnWindow() { xcb_disconnect(m_c); }
    quint32 id() const { return m_id; }
    void focus()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_id, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // The key presses this window received up to the Return that `flush` types.
    QList<xcb_keycode_t> keysUntilReturn(const std::function<void()> &flush)
    {
        flush();
        const xcb_keycode_t returnKey = keycodeOf(0xff0d);
        QList<xcb_keycode_t> keys;
        (void)QTest::qWaitFor([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                    keys.append(reinterpret_cast<xcb_key_press_event_t *>(event)->detail);
                std::free(event);
            }
            return keys.contains(returnKey);
        }, 5000);
        keys.removeAll(returnKey);
        return keys;
    }

private:
    xcb_keycode_t keycodeOf(uint32_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        xcb_keycode_t code = 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int count = xcb_get_keyboard_mapping_keysyms_length(map);
        for (int i = 0; i < count && code == 0; ++i) {
            if (syms[i] == keysym)
                code = xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        }
        std::free(map);
        return code;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_id = 0;
};

struct OwnFrontCase {
    const char *name;
    bool rememberedIsAlive; // the program the user came from still has its window
};

class OwnWindowInFront : public GtkPeer, public ::testing::WithParamInterface<OwnFrontCase> {};

// With a window of this application in front the capture used to post Ctrl+C into it
// (a terminal tab's command was interrupted), and a program whose window had closed
// was taken for the source, named "app".
TEST_P(OwnWindowInFront, NoKeyIsPostedIntoItAndAClosedWindowIsNoSource)
{
    OwnWindow own(displayName());
    quint32 remembered = 0;
    if (GetParam().rememberedIsAlive) {
        startZenity({QStringLiteral("--entry"), QStringLiteral("--entry-text=outro programa")});
        remembered = window;
    } else {
        OwnWindow gone(displayName()); // another program's, closed with its connection
        remembered = gone.id();
    }
    markActive(displayName(), own.id());
    own.focus();
    FrontmostAppTracker tracker;
    AtSpiReader accessibility;
    SelectionCapture capture(tracker, accessibility, SelectionCapture::Services{
        [](const QString &) {}, {}, [remembered] { return remembered; }, [] { return std::optional<QString>(); }});

    QuickAssistCapture c;
    const QList<xcb_keycode_t> keys = own.keysUntilReturn([&] {
        c = capture.capture(0);
        SyntheticKeys::post(SyntheticKeys::Press::returnKey);
    });
    EXPECT_TRUE(keys.isEmpty()) << "keys reached the application's own window";
    if (GetParam().rememberedIsAlive) {
        ASSERT_TRUE(c.source.has_value());
        EXPECT_EQ(c.source->processID, zenity.processId());
        EXPECT_NE(c.source->name, QStringLiteral("app"));
    } else {
        EXPECT_FALSE(c.source.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Gtk, OwnWindowInFront,
                         ::testing::Values(OwnFrontCase{"remembered_program_open", true},
                                           OwnFrontCase{"remembered_window_closed", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GtkPeer, WhatIsSelectedInTheOwnWindowIsCapturedWithThisApplicationAsSourceAndNeverWritten)
{
    OwnWindow own(displayName());
    markActive(displayName(), own.id());
    FrontmostAppTracker tracker;
    AtSpiReader accessibility;
    SelectionCapture capture(tracker, accessibility, SelectionCapture::Services{
        [](const QString &) {}, {}, [] { return quint32(0); }, [] { return std::optional<QString>(QStringLiteral("make test")); }});
    const QuickAssistCapture c = capture.capture(6000);
    EXPECT_EQ(c.text, QStringLiteral("make test"));
    EXPECT_EQ(c.origin, QuickAssistOrigin::selection);
    EXPECT_TRUE(c.hasSelection);
    EXPECT_FALSE(c.targetIsEditable);
    ASSERT_TRUE(c.source.has_value());
    EXPECT_EQ(c.source->processID, QCoreApplication::applicationPid());
    EXPECT_EQ(c.source->name, QCoreApplication::applicationName());

    bool pasted = true;
    const QList<xcb_keycode_t> keys = own.keysUntilReturn([&] {
        pasted = capture.paste(QStringLiteral("make check"), c.source, true);
        SyntheticKeys::post(SyntheticKeys::Press::returnKey);
    });
    EXPECT_FALSE(pasted);
    EXPECT_TRUE(keys.isEmpty());
}

} // namespace
} // namespace orv
