/*
 * Turns an appearance mode into the application's palette. applyAppearance picks the thread,
 * applyOnGuiThread picks the palette, and the two palette functions build a new value on each
 * call, with no state kept here. Both explicit palettes mark their roles as set, while the system
 * mode relies on the opposite, a palette with nothing set.
 */
#include "ui/base/Appearance.h"

#include <QApplication>
#include <QColor>
#include <QMetaObject>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <memory>

namespace orv {

namespace {

// Must run on the application's thread, since it changes the palette widgets are painted with;
// applyAppearance sees to that.
void applyOnGuiThread(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        // A palette that sets no role resolves entirely to the platform's palette, and
        // keeps following it when the desktop switches between light and dark.
        QApplication::setPalette(QPalette());
        return;
    case AppearanceMode::light:
        QApplication::setPalette(lightPalette());
        return;
    case AppearanceMode::dark:
        QApplication::setPalette(darkPalette());
        return;
    }
}

} // namespace

QPalette lightPalette()
{
    // The style is created only to read its palette and is deleted on return. If the factory has
    // no such style, Qt derives a palette from one light grey instead.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette(QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    // Every role counts as set, so nothing of a dark desktop palette shows through.
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

QPalette darkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    const QColor text(0xf0, 0xf0, 0xf0);
    const QColor disabledText(0x80, 0x80, 0x80);
    const QColor highlight(0x2a, 0x82, 0xda);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    palette.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xff, 0xff, 0xff, 128));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x45, 0x3a));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
    palette.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::LinkVisited, QColor(0x9b, 0x6b, 0xd8));
    // Has to follow the calls above: setColor without a group writes the active, inactive and
    // disabled groups alike, and would overwrite these greys.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

void applyAppearance(AppearanceMode mode)
{
    QCoreApplication *app = QCoreApplication::instance();
    // The cast also fails on null and on an application object without widgets, so both cases end
    // here.
    if (!qobject_cast<QApplication *>(app))
        return;
    if (QThread::currentThread() == app->thread()) {
        applyOnGuiThread(mode);
        return;
    }
    // The mode is captured by value because the caller has returned by the time this runs. Calls
    // queued from one thread are applied in their order, so the last one wins.
    QMetaObject::invokeMethod(app, [mode] { applyOnGuiThread(mode); }, Qt::QueuedConnection);
}

} // namespace orv
