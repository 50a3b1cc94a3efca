// The service's hooks over this desktop: the capture and write-back of the selection,
// the screen pictures, text recognition and the application's own clipboard writes.
#include "quickassist/QuickAssistService.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/ContextScreenshot.h"
#include "quickassist/SelectionCapture.h"
#include "tools/ClipboardHistoryStore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace orv {

namespace {

// The pointer's screen and this application's visible windows, read on the GUI thread.
void screenUnderPointer(QRect &screen, QList<QRect> &own)
{
    // Captures the out-parameters by reference, which holds because both ways of running it below
    // finish before the function returns.
    const auto read = [&] {
        // Without a QGuiApplication the rectangle stays empty, and the screenshot hook then
        // answers none.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        // screenAt() gives null when the pointer lies on no screen, for instance in a gap between
        // monitors of different heights. The primary screen then stands in, and that can be null
        // as well when no screen is attached.
        QScreen *s = QGuiApplication::screenAt(QCursor::pos());
        if (!s)
            s = QGuiApplication::primaryScreen();
        if (s)
            screen = s->geometry();
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible())
                own.append(w->frameGeometry());
        }
    };
    // A blocking queued call to the current thread would deadlock, so the GUI thread reads
    // directly. A worker waits here for the GUI event loop, so the GUI thread must not itself be
    // waiting for that worker.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        read();
    else
        QMetaObject::invokeMethod(app, read, Qt::BlockingQueuedConnection);
}

} // namespace

// The lambdas hold a reference to the clipboard store, which must outlive the capture that uses
// these services.
SelectionCapture::Services QuickAssistService::desktopCaptureServices(ClipboardHistoryStore &clipboard)
{
    return SelectionCapture::Services{[&clipboard](const QString &text) { clipboard.copyText(text); },
                                      [&clipboard](QMimeData *data) { clipboard.restoreOwn(data); },
                                      {},
                                      {}};
}

// The hooks borrow capture, config and clipboard by reference, so these must outlive every copy of
// the returned Platform. The recogniser pool is shared instead and lives as long as a hook or a
// running call holds it.
QuickAssistService::Platform QuickAssistService::desktopPlatform(SelectionCapture &capture, ConfigStore &config,
                                                                 ClipboardHistoryStore &clipboard,
                                                                 std::shared_ptr<ScreenOCR::RecogniserPool> recognisers)
{
    Platform platform;
    // The limit is read at each capture, so a changed setting counts from the next one.
    platform.capture = [&capture, &config] {
        return capture.capture(int(config.get(Settings::quickAssistContextChars)));
    };
    platform.frontmostSource = [&capture] { return capture.frontmostSource(); };
    platform.paste = [&capture](const QString &text, const std::optional<QuickAssistSource> &source, bool submit) {
        return capture.paste(text, source, submit);
    };
    platform.undo = [&capture](const std::optional<QuickAssistSource> &source) { return capture.undo(source); };
    platform.screenshot = []() -> std::optional<QuickAssistScreenshot> {
        if (!SelectionCapture::canWriteBack())
            return std::nullopt; // Wayland: no picture of other windows
        QRect screen;
        QList<QRect> own;
        screenUnderPointer(screen, own);
        // The rectangles were read on the GUI thread, but the picture is taken on the calling
        // thread.
        return screen.isEmpty() ? std::nullopt : ContextScreenshot::captureScreen(screen, own);
    };
    // A recognition still running at quit keeps the pool it borrows from.
    platform.recognize = [recognisers](const QImage &region) { return ScreenOCR::resultFor(recognisers, region); };
    platform.prepareRecognition = [recognisers] { ScreenOCR::warmUp(recognisers); };
    platform.copy = [&clipboard](const QString &text) { clipboard.copyText(text); };
    platform.canWriteBack = [] { return SelectionCapture::canWriteBack(); };
    return platform;
}

} // namespace orv
