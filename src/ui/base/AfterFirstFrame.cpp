#include "ui/base/AfterFirstFrame.h"

#include "platform/Prefault.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

namespace orv {

namespace {

constexpr int kWithoutWindowMs = 1000;

// Sees every object's events until a window is exposed. The expose is painted and sent
// to the server while it is delivered, so what is queued from here runs after that.
class FirstExposeWatcher final : public QObject {
public:
    using QObject::QObject;

    std::function<void()> onExposed;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && onExposed) {
            const auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed())
                QTimer::singleShot(0, this, std::exchange(onExposed, {}));
        }
        return false;
    }
};

} // namespace

void afterFirstFrame(QObject *context, std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !context)
        return;
    // Owned by the context: its end takes the watcher, the filter and both triggers.
    auto *watcher = new FirstExposeWatcher(context);
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    const auto runOnce = [watcher = QPointer<FirstExposeWatcher>(watcher), pending] {
        if (!*pending)
            return;
        std::exchange(*pending, {})();
        if (watcher)
            watcher->deleteLater();
    };
    watcher->onExposed = runOnce;
    app->installEventFilter(watcher);
    QTimer::singleShot(kWithoutWindowMs, watcher, runOnce);
}

void prepareFirstFrame(QWidget &window)
{
    if (QGuiApplication::platformName() != u"xcb" || !window.isWindow())
        return;
    QBackingStore *store = window.backingStore();
    if (!store)
        return;
    // The size the first paint asks for, so that it keeps this image.
    if (store->size() != window.size())
        store->resize(window.size());
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto *image = static_cast<QImage *>(device);
    if (!image->isNull())
        prefaultInBackground(image->bits(), std::size_t(image->sizeInBytes()));
}

} // namespace orv
