/*
 * Finds the text the user means in another application and writes text back into it. capture()
 * works from the most exact source to the least: a selection, the paragraph at the cursor, the
 * whole field, the window's text and last the clipboard. It stores the focused element with its
 * process id under a lock, so that paste() can write into the same field. FrontmostAppTracker
 * feeds it the last foreign window and a count of clipboard changes, and start() must have run for
 * either to move. Keys are posted only after a check that the source's window is in front.
 */
#include "quickassist/SelectionCapture.h"

#include "platform/ActiveWindowApp.h"
#include "platform/ActiveWindowWatch.h"
#include "platform/AppIdentities.h"
#include "platform/AtSpiReader.h"
#include "platform/SyntheticKeys.h"
#include "quickassist/QuickAssistIntent.h"
#include "quickassist/SurroundingContext.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace orv {

namespace {

// An offer counts as a password as soon as this format is present; its value is not read.
const QString kPasswordHint = QStringLiteral("x-kde-passwordManagerHint");

// Blocks the calling thread. The clipboard count that capture() polls is raised by a signal on the
// GUI thread, so these waits belong on a worker thread.
void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs `f` on the GUI thread and waits for it.
void onGui(const std::function<void()> &f)
{
    // On the GUI thread `f` runs directly, since a blocking call queued to one's own thread would
    // deadlock. The wait also lets callers capture their locals by reference.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

QClipboard *clipboard()
{
    // Null when the application has no GUI, so callers test the pointer.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The plain text of a clipboard or selection offer; none for a password offer.
std::optional<QString> offeredText(QClipboard::Mode mode)
{
    std::optional<QString> text;
    onGui([&] {
        QClipboard *c = clipboard();
        const QMimeData *data = c ? c->mimeData(mode) : nullptr;
        if (!data || data->hasFormat(kPasswordHint) || !data->hasText())
            return;
        // Copied while still on the GUI thread, because the mime data belongs to the clipboard and
        // can go away with its next change.
        text = data->text();
    });
    return text;
}

// A field stays empty when the file or the key is missing; frontmostSource() then chooses a
// substitute name.
struct DesktopEntry {
    QString name;
    QString icon;
};

DesktopEntry desktopEntry(const QString &appId)
{
    DesktopEntry entry;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, appId + QStringLiteral(".desktop"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return entry;
    bool inEntry = false;
    // Only the main group counts, as action groups carry a Name of their own. The first match
    // wins, and "Name[pt]=" does not match "Name=", so the untranslated name is taken:
    // "Name=Files" gives "Files".
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && entry.name.isEmpty() && line.startsWith(QStringLiteral("Name=")))
            entry.name = line.mid(5);
        else if (inEntry && entry.icon.isEmpty() && line.startsWith(QStringLiteral("Icon=")))
            entry.icon = line.mid(5);
    }
    return entry;
}

// The id is tried in two forms, the one stored in the source and the raw desktop id, and either
// one is enough. paste() and undo() pass an empty raw id, so there the stored one decides.
bool isTerminalSource(const std::optional<QuickAssistSource> &source, const QString &linuxId)
{
    QuickAssistSignals s;
    s.bundleID = source ? source->bundleID : std::nullopt;
    if (QuickAssistIntent::isTerminal(s))
        return true;
    s.bundleID = linuxId;
    return QuickAssistIntent::isTerminal(s);
}

bool isOwnProcess(qint64 pid)
{
    return pid == QCoreApplication::applicationPid();
}

// The window in front is this application's own (one of its windows has the focus).
bool ownWindowInFront()
{
    // An unknown active window counts as not ours.
    return ActiveWindowApp::withShared([](ActiveWindowApp &x) {
        const auto active = x.activeWindow();
        return active && isOwnProcess(active->pid);
    });
}

// Whether `source`'s window is the one in front now, and it is not ours: the only
// window a posted key may go to.
bool sourceInFront(const QuickAssistSource &source)
{
    // A window id of 0 means there is no window to aim at.
    if (source.windowId == 0 || isOwnProcess(source.processID))
        return false;
    // The active window need not be the very one captured: another window of the same client
    // passes too. Its process is tested again because the focus may have moved since the source
    // was determined.
    return ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
        const auto active = x.activeWindow();
        return active && !isOwnProcess(active->pid) &&
               (active->id == source.windowId || x.sameClient(active->id, source.windowId));
    });
}

// This application as the source: its own window in front, its own selection.
std::optional<QuickAssistSource> ownSource()
{
    // Asked afresh, since the focus can change after ownWindowInFront() said yes; the result is
    // then none, and the capture keeps its text without a source.
    const auto active = ActiveWindowApp::withShared([](ActiveWindowApp &x) { return x.activeWindow(); });
    if (!active || !isOwnProcess(active->pid))
        return std::nullopt;
    QuickAssistSource source;
    source.name = QGuiApplication::applicationDisplayName();
    if (source.name.isEmpty())
        source.name = QCoreApplication::applicationName();
    const QString desktopId = QGuiApplication::desktopFileName();
    if (!desktopId.isEmpty())
        source.bundleID = AppIdentities::appIdOf(desktopId);
    if (!active->title.isEmpty())
        source.windowTitle = active->title;
    source.processID = active->pid;
    source.windowId = active->id;
    return source;
}

// The PRIMARY selection while this application holds it: what the user last selected
// in one of its own terminals or fields.
std::optional<QString> ownSelection()
{
    std::optional<QString> text;
    onGui([&] {
        QClipboard *c = clipboard();
        // Without the ownership test, a selection made in another program would pass for one of
        // ours.
        if (!c || !c->supportsSelection() || !c->ownsSelection())
            return;
        const QMimeData *data = c->mimeData(QClipboard::Selection);
        if (data && data->hasText() && !data->hasFormat(kPasswordHint))
            text = data->text();
    });
    return text;
}

} // namespace

// ---- FrontmostAppTracker ---------------------------------------------------------

struct FrontmostAppTracker::Private {
    // Atomic because they are written on the watch's thread and the GUI thread while a capture
    // reads them from elsewhere.
    std::atomic<quint32> lastExternal{0};
    std::atomic<quint64> clipboardChanges{0};
    bool started = false;
    // Last: it stops (and its thread ends) before the values it writes go away.
    std::unique_ptr<ActiveWindowWatch> watch;
};

FrontmostAppTracker::FrontmostAppTracker() : d(std::make_shared<Private>()) {}

void FrontmostAppTracker::start()
{
    // A second call does nothing, so there is one clipboard connection and one watch. The flag is
    // a plain bool, which ties start() to one thread.
    if (d->started)
        return;
    d->started = true;
    if (QClipboard *c = clipboard()) {
        // The lambda holds a weak pointer, so it neither keeps the counters alive nor touches them
        // after they are gone.
        std::weak_ptr<Private> weak = d;
        connect(c, &QClipboard::dataChanged, this, [weak] {
            if (auto p = weak.lock())
                ++p->clipboardChanges;
        });
    }
    // On Wayland the clipboard is still counted, but no window is followed and
    // lastExternalWindow() stays 0.
    if (ActiveWindowApp::sessionIsWayland())
        return;
    // Told by the server when the window manager names another active window, on a
    // thread of its own: the GUI thread never waits for the server here (a key
    // arriving meanwhile would wait behind it).
    std::atomic<quint32> *last = &d->lastExternal;
    d->watch = std::make_unique<ActiveWindowWatch>([last](const std::optional<ActiveWindowApp::Window> &active) {
        // Our own windows and the id 0 are passed over, so the last foreign window is still
        // remembered while one of ours has the focus.
        if (active && active->id != 0 && !isOwnProcess(active->pid))
            last->store(active->id);
    });
}

quint32 FrontmostAppTracker::lastExternalWindow() const
{
    return d->lastExternal.load();
}

// The number means something only against an earlier reading: the difference is how many changes
// were signalled in between.
quint64 FrontmostAppTracker::clipboardChanges() const
{
    return d->clipboardChanges.load();
}

// ---- SelectionCapture -------------------------------------------------------------

struct SelectionCapture::Private {
    Private(FrontmostAppTracker &tracker, AtSpiReader &accessibility) : tracker(tracker), accessibility(accessibility) {}
    // Both are references, so the tracker and the reader must outlive the SelectionCapture.
    FrontmostAppTracker &tracker;
    AtSpiReader &accessibility;
    Services services;
    std::mutex lock;
    // The focused element of the last capture, for the write-back into the same field.
    std::optional<AtSpiReader::Element> element;
    // Meaningful only while `element` is set. capture() resets the element alone, so an old id
    // left here can at most lead paste() to an empty element.
    qint64 elementPid = 0;
};

SelectionCapture::SelectionCapture(FrontmostAppTracker &tracker, AtSpiReader &accessibility, Services services)
    : d(std::make_unique<Private>(tracker, accessibility))
{
    d->services = std::move(services);
}

SelectionCapture::~SelectionCapture() = default;

void SelectionCapture::setServices(Services services)
{
    // capture() and paste() copy the services under this lock, so a change made during a run takes
    // effect from the next one.
    std::lock_guard guard(d->lock);
    d->services = std::move(services);
}

// paste() and undo() both ask this first; where it is false, paste() still leaves the text on the
// clipboard.
bool SelectionCapture::canWriteBack()
{
    return !ActiveWindowApp::sessionIsWayland();
}

// The source is the active window or, when that is ours or unknown, the last foreign one. None on
// Wayland, or when the remembered window is gone.
std::optional<QuickAssistSource> SelectionCapture::frontmostSource()
{
    if (ActiveWindowApp::sessionIsWayland())
        return std::nullopt;
    std::function<quint32()> lastExternal;
    {
        std::lock_guard guard(d->lock);
        // Only copied under the lock and called after it is released, so the hook may take its
        // time or call back into this object.
        lastExternal = d->services.lastExternalWindow;
    }
    // A hook, when set, replaces the tracker's memory altogether, even if it answers 0.
    const quint32 last = lastExternal ? lastExternal() : d->tracker.lastExternalWindow();
    const auto window = ActiveWindowApp::withShared([last](ActiveWindowApp &x) -> std::optional<ActiveWindowApp::Window> {
        auto active = x.activeWindow();
        if (active && !isOwnProcess(active->pid))
            return active;
        if (last == 0)
            return std::nullopt;
        // The remembered id is looked up again, because the window may have closed since, or the
        // id may now belong to a window of ours.
        auto remembered = x.window(last);
        if (!remembered || isOwnProcess(remembered->pid))
            return std::nullopt;
        return remembered;
    });
    if (!window)
        return std::nullopt;
    QuickAssistSource source;
    const QString linuxId = window->appId.value_or(QString());
    const DesktopEntry entry = linuxId.isEmpty() ? DesktopEntry{} : desktopEntry(linuxId);
    // The name comes from the desktop entry, else from the raw id, else it is "app": an id "foo"
    // without an entry gives "foo".
    source.name = !entry.name.isEmpty() ? entry.name : (!linuxId.isEmpty() ? linuxId : QStringLiteral("app"));
    if (!linuxId.isEmpty())
        source.bundleID = AppIdentities::appIdOf(linuxId);
    if (!window->title.isEmpty())
        source.windowTitle = window->title;
    source.processID = window->pid;
    source.windowId = window->id;
    source.iconName = entry.icon;
    return source;
}

// Returns at the first source that gives text which is not blank; a password field is the
// exception and ends the search at once. It sleeps and waits for the GUI thread, so it can take
// more than half a second.
QuickAssistCapture SelectionCapture::capture(int contextBudget)
{
    Services services;
    {
        std::lock_guard guard(d->lock);
        // Copied so that the lock is free during the waits below. Holding it across a call to the
        // GUI thread could deadlock with a setServices() made there.
        services = d->services;
        // Cleared first, so that a capture that finds no focused element does not leave paste()
        // with the field of an earlier one.
        d->element.reset();
    }
    QuickAssistCapture result;
    const bool wayland = ActiveWindowApp::sessionIsWayland();
    // With one of our own windows in front, what the user selected there is the text
    // meant, and this application the source; nothing is ever posted into ourselves.
    if (!wayland && ownWindowInFront()) {
        const auto own = services.ownSelection ? services.ownSelection() : ownSelection();
        // With nothing selected in our window the capture goes on, and frontmostSource() then
        // turns to the foreign window used before it.
        if (own && !own->trimmed().isEmpty()) {
            result.text = *own;
            result.source = ownSource();
            result.origin = QuickAssistOrigin::selection;
            result.hasSelection = true;
            return result;
        }
    }
    std::optional<QuickAssistSource> source = frontmostSource();
    result.source = source;
    // The last resort. With a blank or password clipboard the text stays empty, but the source
    // found so far is still returned.
    const auto clipboardRow = [&](bool editable) {
        result.targetIsEditable = editable;
        if (const auto text = offeredText(QClipboard::Clipboard); text && !text->trimmed().isEmpty()) {
            result.text = *text;
            result.origin = QuickAssistOrigin::clipboard;
        }
        return result;
    };
    // Past this point `source` is set, which the dereferences below rely on.
    if (!source || wayland)
        return clipboardRow(false);

    // The source keeps only the mapped id, so the raw one is fetched again for the terminal test.
    const QString linuxId = ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
        const auto w = x.window(source->windowId);
        return w && w->appId ? *w->appId : QString();
    });
    const bool terminal = isTerminalSource(source, linuxId);

    // The selection read without the accessibility bus: PRIMARY when the source owns
    // it, else a posted copy (never into a terminal).
    const auto copiedSelection = [&]() -> std::optional<QString> {
        // PRIMARY outlives a change of window, so its owner is compared with the source; otherwise
        // an old selection from another program would be returned.
        const bool ownsPrimary = ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
            return x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::primary), source->windowId);
        });
        if (ownsPrimary) {
            if (auto text = offeredText(QClipboard::Selection); text && !text->trimmed().isEmpty())
                return text;
        }
        // A posted copy goes to whatever window has the keyboard: only ever the source's.
        if (terminal || !sourceInFront(*source) || !SyntheticKeys::isAvailable())
            return std::nullopt;
        // Save the clipboard, copy, read, and put it back unless another program has
        // copied something since.
        std::unique_ptr<QMimeData> saved(new QMimeData);
        // Copied format by format, since the original object belongs to the clipboard and is
        // replaced by the copy about to be posted.
        onGui([&] {
            QClipboard *c = clipboard();
            const QMimeData *data = c ? c->mimeData(QClipboard::Clipboard) : nullptr;
            if (!data)
                return;
            for (const QString &format : data->formats())
                saved->setData(format, data->data(format));
        });
        FrontmostAppTracker &tracker = d->tracker;
        // Read before the key is posted, so that even the quickest copy shows as a change.
        const quint64 baseline = tracker.clipboardChanges();
        pause(80);
        SyntheticKeys::post(SyntheticKeys::Press::copy);
        std::optional<QString> copied;
        bool changed = false;
        pause(20);
        // Looks up to 25 times at 20 ms intervals, so about half a second in all. A source with
        // nothing selected normally leaves the clipboard alone, and the result is then none.
        for (int poll = 0; poll < 25; ++poll) {
            if (tracker.clipboardChanges() != baseline) {
                changed = true;
                copied = offeredText(QClipboard::Clipboard);
                break;
            }
            pause(20);
        }
        if (changed) {
            pause(20); // a second program's copy right behind ours shows up by now
            // With a baseline of 7, a count of 8 means one copy, and the old content may return if
            // the source owns the clipboard. A count of 9 means something else was copied too, and
            // that newer content must stay.
            const bool onlyOurs = tracker.clipboardChanges() == baseline + 1 &&
                                  ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
                                      return x.sameClient(x.selectionOwner(ActiveWindowApp::Selection::clipboard),
                                                          source->windowId);
                                  });
            if (onlyOurs) {
                // release() hands the saved data over, so the hook has to take ownership as the
                // clipboard does. With neither present it is not released and goes with `saved`.
                onGui([&] {
                    if (services.restore)
                        services.restore(saved.release());
                    else if (QClipboard *c = clipboard())
                        c->setMimeData(saved.release(), QClipboard::Clipboard);
                });
            }
        }
        return copied;
    };

    AtSpiReader &reader = d->accessibility;
    const bool trusted = AtSpiReader::isEnabled();
    // Each step depends on the one before: without the accessibility bus there is no application,
    // and without that no focused element. So a set `focused` implies a set `app`.
    const std::optional<AtSpiReader::Element> app = trusted ? reader.application(source->processID) : std::nullopt;
    const std::optional<AtSpiReader::Element> focused = app ? reader.focusedElement(*app) : std::nullopt;
    const bool webHost = app && SurroundingContext::hostExposesWebContent(source->bundleID, source->processID);
    result.source->pageURL = SurroundingContext::pageURL(reader, focused, app, webHost);

    QuickAssistSignals signals;
    signals.appName = source->name;
    signals.bundleID = source->bundleID;
    signals.windowTitle = source->windowTitle;
    // In a chat, an agent application or an agent's terminal session, the thread is better context
    // than the text around the field, so it is tried first below.
    const bool conversationLike = QuickAssistIntent::isConversation(signals) ||
                                  QuickAssistIntent::isDedicatedAgentApp(signals) ||
                                  QuickAssistIntent::isAgentTerminalSession(signals);
    const int budget = contextBudget;
    // A budget below 1 switches this context off. When no thread is found, the surroundings of the
    // focused element are used, if there is one.
    const auto selectionContext = [&](const QString &selection,
                                      const QString &composer) -> std::optional<QuickAssistContext> {
        if (budget < 1 || !app)
            return std::nullopt;
        if (conversationLike) {
            if (auto thread = SurroundingContext::conversationThread(reader, *app, selection, composer, budget, webHost))
                return thread;
        }
        return focused ? SurroundingContext::capture(reader, *focused, selection, budget) : std::nullopt;
    };

    if (!focused) {
        // Without a focused element the selection cannot be read directly, so PRIMARY or a posted
        // copy has to supply it.
        if (const auto copied = copiedSelection(); copied && !copied->trimmed().isEmpty()) {
            result.text = *copied;
            result.usedClipboardFallback = true;
            result.context = selectionContext(*copied, QString());
            result.origin = QuickAssistOrigin::selection;
            result.hasSelection = true;
            return result;
        }
    } else {
        {
            std::lock_guard guard(d->lock);
            d->element = focused;
            // Stored with the element, so that paste() uses the field only for a source with the
            // same process id.
            d->elementPid = source->processID;
        }
        const std::optional<QString> role = reader.role(*focused);
        static const QStringList editableRoles{QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
                                               QStringLiteral("AXComboBox"), QStringLiteral("AXSearchField")};
        // The role is a second way to qualify, for a field that does not report itself as
        // editable.
        const bool editable = reader.isEditable(*focused) || (role && editableRoles.contains(*role));
        if (role == QuickAssistCapture::kPasswordRole) {
            // A password field ends the capture at the field: its characters are never
            // kept (only as many dots), nor its neighbours, nor the window's other text,
            // so that the request guard refuses it by its role.
            const qsizetype length = reader.characterCount(*focused).value_or(0);
            // A field of 8 characters gives eight dots; when the count is unknown the text is
            // empty.
            result.text = QString(length, QChar(0x2022));
            result.targetIsEditable = editable;
            result.elementRole = role;
            result.origin = QuickAssistOrigin::fieldValue;
            return result;
        }
        const QString value = reader.text(*focused).value_or(QString());
        // Only an editable field can hold a message being written; read-only content is passed on
        // as an empty composer.
        const QString composer = editable ? value : QString();
        const auto range = reader.selectedRange(*focused);
        result.targetIsEditable = editable;
        result.elementRole = role;
        if (range && range->length > 0) {
            // In "Hello world" a range at 6 with length 5 gives "world". A selection of blanks
            // alone falls through to the paragraph below.
            const QString selected = value.mid(range->location, range->length);
            if (!selected.trimmed().isEmpty()) {
                result.text = selected;
                result.context = selectionContext(selected, composer);
                result.origin = QuickAssistOrigin::selection;
                result.hasSelection = true;
                return result;
            }
        }
        if (range) {
            // Reached with a bare cursor or a blank selection. If there is no thread, the text
            // before and after the paragraph in the same field serves as context.
            if (const auto paragraph = SurroundingContext::paragraphAt(value, *range)) {
                result.text = paragraph->text;
                std::optional<QuickAssistContext> thread;
                if (conversationLike && budget >= 1)
                    thread = SurroundingContext::conversationThread(reader, *app, paragraph->text, composer, budget, webHost);
                result.context = thread ? thread
                                        : std::optional(QuickAssistContext{paragraph->before, paragraph->after,
                                                                           QuickAssistContext::Kind::textField});
                result.origin = QuickAssistOrigin::cursorParagraph;
                return result;
            }
        }
        if (!value.trimmed().isEmpty()) {
            result.text = value;
            // Nothing narrower was found, so the whole value stands both for the selection and for
            // the composer.
            if (conversationLike && budget >= 1)
                result.context = SurroundingContext::conversationThread(reader, *app, value, value, budget, webHost);
            result.origin = QuickAssistOrigin::fieldValue;
            return result;
        }
    }
    if (app) {
        if (const auto text = SurroundingContext::windowText(reader, *app, 6000, webHost); text && !text->trimmed().isEmpty()) {
            result.text = *text;
            // The text now comes from the window and not from the field, so the field's role and
            // editability no longer describe it.
            result.targetIsEditable = false;
            result.elementRole.reset();
            result.origin = QuickAssistOrigin::windowContent;
            return result;
        }
    }
    // Editability is carried over, so an empty editable field is still reported as a place to
    // write into.
    return clipboardRow(result.targetIsEditable);
}

// Tries the remembered field first and falls back to a posted paste key. True means that the write
// or the key press was accepted, and with `submit` the Return as well; false can also mean that
// the text went in but Return did not.
bool SelectionCapture::paste(const QString &text, const std::optional<QuickAssistSource> &source, bool submit)
{
    Services services;
    std::optional<AtSpiReader::Element> element;
    {
        std::lock_guard guard(d->lock);
        services = d->services;
        // An element from another process is left out, so the text cannot land in a field of a
        // different application.
        if (source && d->elementPid == source->processID)
            element = d->element;
    }
    // The text is on the clipboard whatever happens next, so the user can paste by hand.
    onGui([&] {
        if (services.copyText)
            services.copyText(text);
        else if (QClipboard *c = clipboard())
            c->setText(text, QClipboard::Clipboard);
    });
    // Nothing is written into this application itself: a paste or Return there would
    // land in whatever of ours has the focus (a terminal, the agent's field).
    if (!source || source->windowId == 0 || !canWriteBack() || isOwnProcess(source->processID))
        return false;
    const auto isFront = [&] {
        return ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
            const auto active = x.activeWindow();
            return active && (active->id == source->windowId || x.sameClient(active->id, source->windowId));
        });
    };
    const bool terminal = isTerminalSource(source, QString());
    bool written = false;
    AtSpiReader &reader = d->accessibility;
    // Replaces the current selection directly, or inserts at a bare cursor. Terminals are left out
    // and get their own paste key below.
    if (element && !terminal) {
        if (const auto range = reader.selectedRange(*element))
            written = reader.replaceText(*element, *range, text);
    }
    // Done even after a direct write, since a Return may follow. Activation is only a request to
    // the window manager, hence the pause and the check of what is really in front.
    ActiveWindowApp::withShared([&](ActiveWindowApp &x) { return x.activate(source->windowId); });
    pause(180);
    // After a direct write no paste key is sent, or the text would go in twice.
    if (!written) {
        if (!isFront())
            return false;
        if (!SyntheticKeys::post(terminal ? SyntheticKeys::Press::terminalPaste : SyntheticKeys::Press::paste))
            return false;
    }
    if (!submit)
        return true;
    // Gives the application time to take in the paste before Return arrives; the focus may move
    // meanwhile, so the front window is checked again.
    pause(220);
    if (!isFront())
        return false;
    return SyntheticKeys::post(SyntheticKeys::Press::returnKey);
}

// Sends the undo key to the source's window, under the same conditions as paste() but never to a
// terminal. True means the key was posted, not that the application undid anything.
bool SelectionCapture::undo(const std::optional<QuickAssistSource> &source)
{
    if (!source || source->windowId == 0 || !canWriteBack() || isOwnProcess(source->processID) ||
        isTerminalSource(source, QString()))
        return false;
    ActiveWindowApp::withShared([&](ActiveWindowApp &x) { return x.activate(source->windowId); });
    pause(180);
    // The key goes to whatever has the keyboard, so it is withheld unless the source, or another
    // window of its client, really came to the front.
    const bool front = ActiveWindowApp::withShared([&](ActiveWindowApp &x) {
        const auto active = x.activeWindow();
        return active && (active->id == source->windowId || x.sameClient(active->id, source->windowId));
    });
    return front && SyntheticKeys::post(SyntheticKeys::Press::undo);
}

} // namespace orv

#include "moc_SelectionCapture.cpp"
