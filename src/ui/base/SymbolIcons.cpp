/*
 * Turns symbol names into icons and pixmaps. A table maps each name to a theme icon name and a
 * bundled SVG, and sourceOf takes the theme's icon when the theme has it, otherwise the SVG.
 * Glyphs are drawn when first asked for, recoloured if a tint is given, and kept in QPixmapCache;
 * the uncoloured pixels of bundled SVGs also go to GlyphDiskCache. prepareSymbolIcons can answer
 * the theme questions ahead on a second thread. Theme lookups wait for that thread through
 * awaitSymbolIcons, which must also run before exit once the thread was started.
 */
#include "ui/base/SymbolIcons.h"

#include "ui/base/GlyphDiskCache.h"
#include "ui/base/ThemeIconAnswers.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSize>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QResource>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <link.h>

// Resources of a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initSymbolIconResources()
{
    // The initialiser of a local static runs once, even when two threads arrive here together, so
    // renderBundled can call this before each lookup at next to no cost.
    static const bool done = [] {
        Q_INIT_RESOURCE(orv_symbol_icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace orv {

namespace {

// One line of the symbol table. The views point into string literals, so the table is a
// compile-time constant and needs no allocation at start-up.
struct SymbolRow {
    // The name callers pass; rowFor compares it exactly, including case.
    std::string_view symbol;
    std::string_view themeIcon; // freedesktop name, "-symbolic" tried first; empty: bundled only
    // Written without its extension, which renderBundled adds. It is the last resort of a known
    // symbol, so it must not be empty and must name an SVG that is in the resources.
    std::string_view bundled;   // file in icons/
};

// Add a row per new symbol name; the SVG goes to src/ui/base/icons and its qrc.
constexpr SymbolRow kSymbols[] = {
    // tab modes
    SymbolRow{"terminal.fill", "utilities-terminal", "terminal"},
    SymbolRow{"folder.fill", "folder", "folder"},
    SymbolRow{"rectangle.split.2x2.fill", "view-grid", "split-2x2"},
    SymbolRow{"arrow.triangle.branch", "vcs-branch", "branch"},
    SymbolRow{"chart.pie.fill", "office-chart-pie", "pie"},
    SymbolRow{"message.fill", "chat-message-new", "message"},
    SymbolRow{"doc.text.fill", "text-x-generic", "doc-text"},
    SymbolRow{"gear", "preferences-system", "gear"},
    SymbolRow{"square.grid.2x2", "view-app-grid", "grid-2x2"},
    SymbolRow{"timeline.selection", "view-list-ordered", "timeline"},
    SymbolRow{"globe", "web-browser", "globe"},
    // terminal banner, blocks panel, completion bar
    SymbolRow{"questionmark.bubble", "dialog-question", "question-bubble"},
    SymbolRow{"questionmark.circle", "help-faq", "question-circle"},
    SymbolRow{"person.fill", "avatar-default", "person"},
    SymbolRow{"sparkles", "starred", "sparkles"},
    SymbolRow{"square.stack.3d.up", "view-list", "stack"},
    SymbolRow{"square.stack.3d.up.slash", "edit-clear-all", "stack-slash"},
    SymbolRow{"xmark", "window-close", "xmark"},
    SymbolRow{"checkmark.circle.fill", "emblem-ok", "check-circle"},
    SymbolRow{"xmark.circle.fill", "dialog-error", "xmark-circle"},
    SymbolRow{"doc.on.doc", "edit-copy", "copy"},
    SymbolRow{"text.alignleft", "format-justify-left", "align-left"},
    SymbolRow{"arrow.clockwise", "view-refresh", "refresh"},
    SymbolRow{"folder", "folder", "folder"},
    SymbolRow{"doc", "text-x-generic", "doc"},
    SymbolRow{"clock.arrow.circlepath", "document-open-recent", "history"},
    SymbolRow{"terminal", "utilities-terminal", "terminal"},
    SymbolRow{"shippingbox", "package-x-generic", "package"},
    // tab strip, new-tab menu, mosaic panes, toolbar, welcome overlay
    SymbolRow{"plus", "list-add", "plus"},
    SymbolRow{"pin.fill", "view-pin", "pin"},
    SymbolRow{"pin.slash.fill", "", "pin-slash"},
    SymbolRow{"clock", "document-open-recent", "clock"},
    SymbolRow{"doc.text", "text-x-generic", "doc-text"},
    SymbolRow{"folder.badge.plus", "folder-new", "folder-plus"},
    SymbolRow{"gearshape", "preferences-system", "gear"},
    SymbolRow{"trash", "user-trash", "trash"},
    SymbolRow{"trash.circle", "user-trash", "trash-circle"},
    SymbolRow{"square.and.arrow.down", "document-save", "save"},
    SymbolRow{"square.on.square", "edit-copy", "copy"},
    SymbolRow{"rectangle.split.1x2", "", "split-1x2"},
    SymbolRow{"rectangle.split.1x2.fill", "", "split-1x2"},
    SymbolRow{"rectangle.split.2x1", "", "split-2x1"},
    SymbolRow{"rectangle.split.2x1.fill", "", "split-2x1"},
    SymbolRow{"rectangle.split.2x2", "view-grid", "split-2x2"},
    SymbolRow{"chevron.right", "go-next", "chevron-right"},
    SymbolRow{"camera.fill", "camera-photo", "camera"},
    SymbolRow{"list.bullet.rectangle.portrait", "view-list-bullet", "list-rect"},
    SymbolRow{"arrow.up.circle", "go-up", "arrow-up-circle"},
    SymbolRow{"bolt.circle", "system-run", "bolt-circle"},
    SymbolRow{"internaldrive", "drive-harddisk", "drive"},
    SymbolRow{"speedometer", "utilities-system-monitor", "speedometer"},
    SymbolRow{"wifi", "network-wireless", "wifi"},
    // autonomy settings
    SymbolRow{"hand.raised.square", "", "hand-raised-square"},
    SymbolRow{"exclamationmark.shield", "security-low", "shield-exclamation"},
    SymbolRow{"minus.circle", "list-remove", "minus-circle"},
    SymbolRow{"lock.fill", "changes-prevent", "lock"},
    // explorer: pane, toolbar, path bar, menus, panels and sidebar
    SymbolRow{"chevron.left", "go-previous", "chevron-left"},
    SymbolRow{"chevron.up", "go-up", "chevron-up"},
    SymbolRow{"chevron.down", "go-down", "chevron-down"},
    SymbolRow{"arrow.up", "go-up", "arrow-up"},
    SymbolRow{"arrow.up.arrow.down", "view-sort", "sort"},
    SymbolRow{"arrow.uturn.backward", "edit-undo", "undo"},
    SymbolRow{"bolt.horizontal.circle", "", "bolt-horizontal"},
    SymbolRow{"record.circle", "media-record", "record"},
    // the recorder's modes and its finished file
    SymbolRow{"record.circle.fill", "media-record", "record"},
    SymbolRow{"mic.fill", "audio-input-microphone", "waveform"},
    SymbolRow{"hifispeaker.fill", "audio-speakers", "waveform"},
    SymbolRow{"mic.and.signal.meter.fill", "audio-input-microphone", "waveform"},
    SymbolRow{"rectangle.dashed.badge.record", "video-display", "desktop"},
    SymbolRow{"video.bubble", "camera-video", "camera"},
    SymbolRow{"video.fill.badge.plus", "camera-video", "camera"},
    SymbolRow{"tray.and.arrow.down.fill", "", "tray-in"},
    SymbolRow{"arrow.up.and.down.and.arrow.left.and.right", "", "expand"},
    SymbolRow{"play.fill", "media-playback-start", "play"},
    SymbolRow{"play.rectangle.fill", "", "play-rect"},
    SymbolRow{"paperclip", "mail-attachment", "paperclip"},
    SymbolRow{"magnifyingglass", "edit-find", "search"},
    SymbolRow{"magnifyingglass.circle.fill", "", "search-circle"},
    SymbolRow{"eye", "view-visible", "eye"},
    SymbolRow{"eye.slash", "view-hidden", "eye-slash"},
    SymbolRow{"eye.circle.fill", "view-visible", "eye"},
    SymbolRow{"eye.slash.circle", "view-hidden", "eye-slash"},
    SymbolRow{"tablecells", "x-office-spreadsheet", "grid-2x2"},
    SymbolRow{"text.magnifyingglass", "edit-find", "doc-search"},
    SymbolRow{"list.bullet", "view-list", "list"},
    SymbolRow{"rectangle.split.3x1", "view-column", "columns"},
    SymbolRow{"photo", "image-x-generic", "photo"},
    SymbolRow{"photo.fill", "image-x-generic", "photo"},
    SymbolRow{"doc.zipper", "package-x-generic", "zipper"},
    SymbolRow{"arrow.down.doc.fill", "", "doc-download"},
    SymbolRow{"line.3.horizontal.decrease.circle.fill", "view-filter", "filter"},
    SymbolRow{"scope", "", "scope"},
    SymbolRow{"icloud", "", "cloud"},
    SymbolRow{"trash.fill", "user-trash-full", "trash"},
    SymbolRow{"trash.slash", "edit-delete", "trash-slash"},
    SymbolRow{"externaldrive", "drive-removable-media", "drive-external"},
    SymbolRow{"externaldrive.connected.to.line.below", "drive-harddisk", "drive-external-line"},
    SymbolRow{"eject", "media-eject", "eject"},
    SymbolRow{"macwindow", "window-new", "window"},
    SymbolRow{"arrow.up.left.and.arrow.down.right", "", "expand"},
    SymbolRow{"arrow.down.right.and.arrow.up.left", "", "collapse"},
    SymbolRow{"arrow.right.to.line", "go-last", "to-line"},
    SymbolRow{"tray.and.arrow.down", "", "tray-in"},
    SymbolRow{"arrow.left.arrow.right", "", "swap"},
    SymbolRow{"equal.circle", "", "equal-circle"},
    SymbolRow{"doc.richtext", "", "doc-rich"},
    SymbolRow{"doc.richtext.fill", "x-office-document", "doc-rich"},
    SymbolRow{"rectangle.3.group", "", "group"},
    SymbolRow{"waveform", "audio-x-generic", "waveform"},
    SymbolRow{"desktopcomputer", "computer", "desktop"},
    SymbolRow{"doc.plaintext", "text-x-generic", "doc-plain"},
    SymbolRow{"doc.plaintext.fill", "text-x-generic", "doc-plain"},
    SymbolRow{"sidebar.leading", "sidebar-show", "sidebar"},
    SymbolRow{"app.fill", "application-x-executable", "app"},
    SymbolRow{"arrow.triangle.turn.up.right.diamond.fill", "emblem-symbolic-link", "link"},
    SymbolRow{"chevron.left.forwardslash.chevron.right", "text-x-script", "code"},
    SymbolRow{"film.fill", "video-x-generic", "film"},
    SymbolRow{"gearshape.fill", "preferences-system", "gear"},
    SymbolRow{"doc.fill", "text-x-generic", "doc"},
    SymbolRow{"house.fill", "user-home", "house"},
    SymbolRow{"menubar.dock.rectangle", "user-desktop", "dock"},
    SymbolRow{"arrow.down.circle.fill", "folder-download", "download-circle"},
    // Settings panes: MCP servers, learned context, personalisation.
    SymbolRow{"plus.circle", "list-add", "plus"},
    SymbolRow{"server.rack", "network-server", "drive"},
    SymbolRow{"books.vertical", "accessories-dictionary", "doc-text"},
    SymbolRow{"person.crop.circle", "avatar-default", "person"},
    SymbolRow{"cursorarrow.rays", "input-mouse", "generic"},
    SymbolRow{"pencil", "document-edit", "align-left"},
    SymbolRow{"pin", "view-pin", "pin"},
    SymbolRow{"pin.slash", "", "pin-slash"},
    SymbolRow{"exclamationmark.triangle", "dialog-warning", "warning"},
    SymbolRow{"exclamationmark.triangle.fill", "dialog-warning", "warning"},
    SymbolRow{"doc.text.magnifyingglass", "edit-find", "doc-text"},
    SymbolRow{"line.3.horizontal.decrease.circle", "view-filter", "list-rect"},
    SymbolRow{"list.bullet.rectangle", "view-list-bullet", "list-rect"},
    SymbolRow{"tray", "mail-folder-inbox", "stack"},
    SymbolRow{"brain", "applications-science", "sparkles"},
    SymbolRow{"graduationcap", "applications-education", "person"},
    SymbolRow{"chart.bar.doc.horizontal", "x-office-spreadsheet", "pie"},
    SymbolRow{"person.text.rectangle", "contact-new", "person"},
    SymbolRow{"wand.and.sparkles", "tools-wizard", "sparkles"},
    SymbolRow{"macwindow.on.rectangle", "computer", "drive"},
    SymbolRow{"cpu", "cpu", "speedometer"},
    SymbolRow{"applelogo", "distributor-logo", "drive"},
    SymbolRow{"cloud", "weather-overcast", "globe"},
    SymbolRow{"pencil.and.outline", "accessories-text-editor", "doc-text"},
    SymbolRow{"cylinder.split.1x2", "server-database", "drive"},
    SymbolRow{"scissors", "edit-cut", "generic"},
    SymbolRow{"tortoise", "", "clock"},
    SymbolRow{"wrench.and.screwdriver", "applications-engineering", "gear"},
    SymbolRow{"clock.badge.exclamationmark", "", "clock"},
    SymbolRow{"arrow.clockwise.circle", "view-refresh", "refresh"},
    SymbolRow{"checkmark.circle", "emblem-ok", "check-circle"},
    // input bar, run views, notification bell
    SymbolRow{"arrow.down.circle", "go-down", "arrow-up-circle"},
    SymbolRow{"arrow.triangle.2.circlepath", "view-refresh", "refresh"},
    SymbolRow{"arrow.up", "go-up", "arrow-up"},
    SymbolRow{"arrow.up.arrow.down", "view-sort", "list-bullet"},
    SymbolRow{"arrow.up.right.square", "document-open", "open-external"},
    SymbolRow{"arrow.uturn.backward", "edit-undo", "undo"},
    SymbolRow{"arrowshape.turn.up.left", "mail-reply-sender", "undo"},
    SymbolRow{"battery.75percent", "battery-good", "battery"},
    SymbolRow{"bell", "", "bell"},
    SymbolRow{"bell.badge.fill", "", "bell-badge"},
    SymbolRow{"character.cursor.ibeam", "insert-text", "doc-text"},
    SymbolRow{"chart.pie", "office-chart-pie", "pie"},
    SymbolRow{"checklist", "", "clipboard-list"},
    SymbolRow{"checklist.checked", "", "clipboard-check"},
    SymbolRow{"checkmark", "", "checkmark"},
    SymbolRow{"checkmark.seal", "", "seal-check"},
    SymbolRow{"checkmark.shield", "", "shield-check"},
    SymbolRow{"checkmark.shield.fill", "", "shield-check"},
    SymbolRow{"chevron.down", "", "chevron-down"},
    SymbolRow{"chevron.up", "", "chevron-up"},
    SymbolRow{"chevron.left.forwardslash.chevron.right", "text-x-script", "code"},
    SymbolRow{"circle", "", "circle"},
    SymbolRow{"shield.lefthalf.filled", "", "shield-half"},
    SymbolRow{"clock.badge.xmark", "", "clock"},
    SymbolRow{"doc.badge.plus", "document-new", "doc-plus"},
    SymbolRow{"doc.richtext", "application-pdf", "doc-text"},
    SymbolRow{"doc.zipper", "package-x-generic", "package"},
    SymbolRow{"ellipsis.circle", "", "ellipsis-circle"},
    SymbolRow{"exclamationmark.circle.fill", "", "circle-exclamation"},
    SymbolRow{"exclamationmark.octagon", "", "octagon-exclamation"},
    SymbolRow{"exclamationmark.octagon.fill", "", "octagon-exclamation"},
    SymbolRow{"eye", "", "eye"},
    SymbolRow{"eye.slash", "", "eye-slash"},
    SymbolRow{"folder.badge.gearshape", "folder", "folder"},
    SymbolRow{"hammer.fill", "", "hammer"},
    SymbolRow{"hand.raised", "", "hand"},
    SymbolRow{"hand.raised.fill", "", "hand"},
    SymbolRow{"lightbulb", "", "lightbulb"},
    SymbolRow{"list.bullet.clipboard", "", "clipboard-list"},
    SymbolRow{"list.bullet.indent", "", "list-bullet"},
    SymbolRow{"magnifyingglass", "", "magnifier"},
    SymbolRow{"memorychip", "", "memory"},
    SymbolRow{"minus.circle.fill", "", "minus-circle"},
    SymbolRow{"network", "", "network"},
    SymbolRow{"photo", "image-x-generic", "photo"},
    SymbolRow{"photo.stack", "image-x-generic", "photo"},
    SymbolRow{"play.fill", "", "play"},
    SymbolRow{"plus.circle.fill", "list-add", "plus"},
    SymbolRow{"questionmark.circle.fill", "help-faq", "question-circle"},
    SymbolRow{"sparkle", "", "sparkle"},
    SymbolRow{"sparkles.slash", "", "sparkles"},
    SymbolRow{"stop.fill", "", "stop"},
    SymbolRow{"tag", "", "tag"},
    SymbolRow{"text.badge.checkmark", "", "circle-check"},
    SymbolRow{"text.bubble", "", "bubble"},
    // The history panel's group headers and the detail sheet's steps.
    SymbolRow{"rectangle.on.rectangle", "", "copy"},
    SymbolRow{"rectangle.fill.on.rectangle.fill", "", "copy"},
    SymbolRow{"list.number", "", "list"},
    SymbolRow{"text.bubble.fill", "", "bubble"},
    SymbolRow{"text.quote", "", "doc-text"},
    SymbolRow{"text.cursor", "insert-text", "textformat"},
    SymbolRow{"bolt", "", "bolt"},
    SymbolRow{"square.stack.3d.up.fill", "view-list", "stack"},
    SymbolRow{"sidebar.left", "sidebar-show", "sidebar"},
    SymbolRow{"text.word.spacing", "", "align-left"},
    SymbolRow{"tortoise.fill", "", "tortoise"},
    SymbolRow{"tray.and.arrow.down", "document-save", "save"},
    SymbolRow{"wand.and.stars", "", "wand"},
    SymbolRow{"xmark.octagon.fill", "", "octagon-xmark"},
    SymbolRow{"list.bullet", "", "list-bullet"},
    SymbolRow{"curlybraces", "", "code"},
    SymbolRow{"doc.on.clipboard", "edit-copy", "copy"},
    SymbolRow{"arrow.uturn.backward.circle", "edit-undo", "undo"},
    SymbolRow{"arrow.uturn.backward.circle.fill", "edit-undo", "undo"},
    SymbolRow{"doc.badge.gearshape", "text-x-generic", "doc"},
    SymbolRow{"exclamationmark.shield.fill", "security-low", "shield-exclamation"},
    // The settings screen's sidebar and panes.
    SymbolRow{"bolt.badge.clock", "", "bolt-clock"},
    SymbolRow{"shippingbox.fill", "package-x-generic", "package"},
    SymbolRow{"puzzlepiece.extension", "application-x-addon", "puzzle"},
    SymbolRow{"keyboard", "input-keyboard", "keyboard"},
    SymbolRow{"lock.shield", "", "lock-shield"},
    SymbolRow{"key", "dialog-password", "key"},
    SymbolRow{"circle.lefthalf.filled", "", "circle-half"},
    SymbolRow{"textformat.size", "format-text-bold", "textformat"},
    SymbolRow{"plus.rectangle.on.rectangle", "", "plus-rect-stack"},
    SymbolRow{"command", "input-keyboard", "keyboard"}, // a key glyph this keyboard does not have
    SymbolRow{"lock.trianglebadge.exclamationmark", "", "lock-warning"},
    SymbolRow{"sun.max", "weather-clear", "sun"},
    SymbolRow{"moon", "weather-clear-night", "moon"},
    SymbolRow{"circle.fill", "", "circle-fill"},
    SymbolRow{"dock.rectangle", "user-desktop", "dock"},
    // Skill icons and the starter routines.
    SymbolRow{"bolt.fill", "", "bolt"},
    SymbolRow{"cloud.fill", "", "cloud"},
    SymbolRow{"lock.shield.fill", "", "lock-shield"},
    SymbolRow{"wrench.fill", "", "wrench"},
    SymbolRow{"paintbrush.fill", "", "paintbrush"},
    SymbolRow{"chart.bar.fill", "", "chart-bar"},
    SymbolRow{"cube.fill", "", "cube"},
    SymbolRow{"externaldrive.fill", "", "drive-external"},
    SymbolRow{"antenna.radiowaves.left.and.right", "", "antenna"},
    SymbolRow{"ladybug.fill", "", "ladybug"},
    SymbolRow{"play.square", "", "play-rect"},
    SymbolRow{"stethoscope", "", "stethoscope"},
    SymbolRow{"checkmark.rectangle.stack", "", "clipboard-check"},
    // editor, previews and the image viewer
    SymbolRow{"rectangle.expand.vertical", "zoom-fit-height", "expand"},
    SymbolRow{"rectangle.compress.vertical", "zoom-fit-best", "collapse"},
    SymbolRow{"arrow.right.arrow.left", "edit-find-replace", "swap"},
    SymbolRow{"minus.magnifyingglass", "zoom-out", "magnifier"},
    SymbolRow{"plus.magnifyingglass", "zoom-in", "magnifier"},
    SymbolRow{"rotate.left", "object-rotate-left", "undo"},
    SymbolRow{"rotate.right", "object-rotate-right", "refresh"},
    SymbolRow{"arrow.up.forward.app", "document-open", "open-external"},
    SymbolRow{"rectangle.stack", "view-list-icons", "stack"},
    // git tab: toolbar, menus, staging, graph, sidebar, sheets and upkeep
    SymbolRow{"arrow.counterclockwise", "edit-undo", "undo"},
    SymbolRow{"arrow.counterclockwise.circle", "edit-undo", "undo"},
    SymbolRow{"arrow.down", "go-down", "arrow-down"},
    SymbolRow{"arrow.right", "go-next", "arrow-right"},
    SymbolRow{"arrow.down.to.line", "go-bottom", "arrow-down-line"},
    SymbolRow{"arrow.up.to.line", "go-top", "arrow-up-line"},
    SymbolRow{"arrow.left.circle", "go-previous", "arrow-left-circle"},
    SymbolRow{"arrow.right.circle.fill", "go-next", "arrow-right-circle"},
    SymbolRow{"arrow.up.circle.fill", "go-up", "arrow-up-circle"},
    SymbolRow{"arrow.up.forward", "go-jump", "arrow-up-right"},
    SymbolRow{"arrow.up.forward.circle.fill", "go-jump", "arrow-up-right-circle"},
    SymbolRow{"arrow.triangle.turn.up.right.circle.fill", "go-jump", "arrow-turn-circle"},
    SymbolRow{"arrow.right.doc.on.clipboard", "edit-paste", "clipboard-arrow"},
    SymbolRow{"arrow.triangle.merge", "vcs-merge", "merge"},
    SymbolRow{"arrow.triangle.swap", "mail-send-receive", "rebase"},
    SymbolRow{"arrow.uturn.right", "edit-redo", "redo"},
    SymbolRow{"bolt.fill", "system-run", "bolt"},
    SymbolRow{"calendar", "x-office-calendar", "calendar"},
    SymbolRow{"checkmark.seal.fill", "emblem-ok", "seal-check"},
    SymbolRow{"clock.badge.checkmark", "appointment-soon", "clock-check"},
    SymbolRow{"cloud.fill", "weather-overcast", "cloud"},
    SymbolRow{"doc.circle.fill", "text-x-generic", "doc-circle"},
    SymbolRow{"gauge.with.dots.needle.50percent", "utilities-system-monitor", "speedometer"},
    SymbolRow{"lock.shield.fill", "security-high", "lock-shield"},
    SymbolRow{"minus", "list-remove", "minus"},
    SymbolRow{"pencil.circle.fill", "document-edit", "pencil"},
    SymbolRow{"questionmark", "dialog-question", "question"},
    SymbolRow{"smallcircle.filled.circle.fill", "media-record", "record"},
    SymbolRow{"stopwatch", "alarm", "stopwatch"},
    SymbolRow{"tag.fill", "bookmark-new", "tag"},
    SymbolRow{"tray.and.arrow.up", "document-send", "tray-out"},
    SymbolRow{"tray.full", "mail-folder-inbox", "tray-full"},
    SymbolRow{"tray.full.fill", "mail-folder-inbox", "tray-full"},
    SymbolRow{"xmark.octagon", "process-stop", "octagon-xmark"},
    // Quick Assist: actions, bars and the settings cards
    SymbolRow{"text.viewfinder", "edit-find", "scope"},
    SymbolRow{"ellipsis", "view-more-horizontal", "ellipsis-circle"},
    SymbolRow{"wand.and.rays", "tools-wizard", "wand"},
    SymbolRow{"plusminus", "view-list-compact", "swap"},
    SymbolRow{"slider.horizontal.3", "configure", "filter"},
    SymbolRow{"text.badge.star", "document-properties", "doc-text"},
    SymbolRow{"hand.thumbsup", "emblem-favorite", "hand"},
    SymbolRow{"exclamationmark.magnifyingglass", "edit-find", "search-circle"},
    SymbolRow{"square.and.pencil", "document-edit", "pencil"},
    SymbolRow{"rectangle.dashed.and.paperclip", "mail-attachment", "paperclip"},
    SymbolRow{"briefcase", "folder-documents", "package"},
    SymbolRow{"bubble.left.and.bubble.right", "internet-chat", "bubble"},
    SymbolRow{"character.book.closed", "accessories-dictionary", "textformat"},
    SymbolRow{"character.book.closed.fill", "accessories-dictionary", "textformat"},

    // remote explorer
    SymbolRow{"arrow.left", "go-previous", "arrow-left-circle"},
    SymbolRow{"arrow.right.circle", "go-next", "arrow-right-circle"},
    SymbolRow{"arrow.right.square", "go-next", "arrow-right"},
    SymbolRow{"arrow.triangle.pull", "vcs-pull-request", "merge"},
    SymbolRow{"building.2", "", "group"},
    SymbolRow{"cat", "", "code"},
    SymbolRow{"house", "user-home", "house"},
    SymbolRow{"link.badge.minus", "", "link"},
    SymbolRow{"person.badge.plus", "contact-new", "person"},
    SymbolRow{"person.crop.circle.badge.questionmark", "", "question-circle"},
    SymbolRow{"questionmark.folder", "", "folder"},
    SymbolRow{"safari", "web-browser", "globe"},
    SymbolRow{"triangle.fill", "", "warning"},
    SymbolRow{"tuningfork", "", "branch"},
    SymbolRow{"xmark.circle", "", "xmark-circle"},
    SymbolRow{"swift", "text-x-script", "code"},
    // cockpit, cross-repository search and setup wizard
    SymbolRow{"star", "", "star"},
    SymbolRow{"star.fill", "", "star-fill"},
    SymbolRow{"text.magnifyingglass", "", "doc-search"},
    SymbolRow{"magnifyingglass.circle", "", "search-circle"},
    SymbolRow{"exclamationmark.bubble", "", "question-bubble"},
    SymbolRow{"exclamationmark.bubble.fill", "", "question-bubble"},
    SymbolRow{"pencil.tip", "", "pencil"},
    SymbolRow{"pencil.tip.crop.circle", "", "pencil"},
    SymbolRow{"number", "", "textformat"},
    SymbolRow{"person.badge.key", "", "key"},
    // WhatsApp tab and settings.
    SymbolRow{"person.3.fill", "system-users", "group"},
    SymbolRow{"person.2.fill", "system-users", "group"},
    SymbolRow{"exclamationmark.arrow.triangle.2.circlepath", "view-refresh", "refresh"},
    SymbolRow{"video", "video-x-generic", "film"},
    SymbolRow{"face.smiling", "face-smile", "sparkle"},
    SymbolRow{"message.badge.waveform", "chat-message-new", "message"},
    SymbolRow{"message", "chat-message-new", "message"},
    SymbolRow{"message.circle", "chat-message-new", "message"},
    SymbolRow{"message.circle.fill", "chat-message-new", "message"},
    SymbolRow{"wifi.slash", "network-wireless-offline", "wifi"},
    SymbolRow{"rectangle.portrait.and.arrow.right", "system-log-out", "arrow-right"},
    SymbolRow{"circle.dashed", "", "circle"},
};

// Builds the string from pointer and length, so the view needs no terminating zero. An empty view
// gives an empty string, which themeNamesOf relies on to recognise a row without a theme icon.
QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Finds the table row by a linear scan and returns a pointer into the constant table, or null for
// an unknown name. The first row with the name wins, so when a name is in several groups its place
// in the table decides which icon it gets.
const SymbolRow *rowFor(const QString &symbolName)
{
    // Comparing through a Latin-1 view avoids building a QString for every row that is passed
    // over.
    for (const SymbolRow &row : kSymbols) {
        if (symbolName == QLatin1String(row.symbol.data(), qsizetype(row.symbol.size())))
            return &row;
    }
    return nullptr;
}

// Guards the start and the join of the thread, not the answers, which have their own lock. The
// thread's own code here does not take this lock, so awaitSymbolIcons can hold it while it joins.
std::mutex warmUpLock;
// A std::thread that is still joinable when it is destroyed terminates the program. Once
// prepareSymbolIcons has started it, awaitSymbolIcons therefore has to run before the statics are
// torn down.
std::thread warmUp;                    // guarded by warmUpLock
// True from the start of the thread until somebody has joined it, not just while it works: the
// thread itself does not reset it. It lets awaitSymbolIcons return without taking the lock in the
// usual case.
std::atomic<bool> warmUpPending{false};

// A theme lookup that misses walks every folder of the theme and its fallbacks for each
// shorter dash-separated name; many symbols share theme names, and the window asks for
// most of them before its first frame. Answers are kept per theme.
struct ThemeAnswers {
    // Protects both fields below, as the warm-up thread and the callers of themeHasIcon use the
    // same object.
    std::mutex lock;
    // The theme the answers belong to; they are worthless for any other, so the two are changed
    // together under the lock.
    QString theme;
    // Keeps misses as well as hits: false means the theme was asked and lacks the icon, while a
    // name that is absent has not been asked yet.
    QHash<QString, bool> answers;
};

// The one shared set of answers, made at first use, so it does not depend on the order in which
// static objects are initialised.
ThemeAnswers &themeAnswers()
{
    static ThemeAnswers kept;
    return kept;
}

// Answers from memory, or asks the theme and remembers the result. It does not wait for the
// warm-up, because the warm-up thread calls it: a wait in here would make that thread join itself.
// Other callers go through themeHasIcon.
bool lookUpInTheme(const QString &name)
{
    ThemeAnswers &kept = themeAnswers();
    const std::lock_guard guard(kept.lock);
    // A changed theme name empties the memory before anything is read from it, so a question asked
    // after the user switches themes is not answered for the old one.
    if (const QString current = QIcon::themeName(); current != kept.theme) {
        kept.theme = current;
        kept.answers.clear();
    }
    const auto known = kept.answers.constFind(name);
    if (known != kept.answers.cend())
        return *known;
    // Asked with the lock still held, so two threads that want the same name do not both walk the
    // theme's folders.
    const bool has = QIcon::hasThemeIcon(name);
    kept.answers.insert(name, has);
    return has;
}

// The answers of an earlier run for `theme`: every name asked, true for those it has.
void rememberThemeAnswers(const QString &theme, const QStringList &asked, const QStringList &found)
{
    // Replaces whatever was remembered. If the theme has changed since `theme` was read, the next
    // lookUpInTheme sees another name and drops these answers again.
    ThemeAnswers &kept = themeAnswers();
    const std::lock_guard guard(kept.lock);
    kept.theme = theme;
    kept.answers.clear();
    // All names are first entered as missing, then the found ones overwrite their entry, so the
    // order of the two loops matters. With `folder-symbolic` and `folder` asked and only `folder`
    // found, the first stays false and is not looked for again, which saves the slow kind of
    // lookup.
    for (const QString &name : asked)
        kept.answers.insert(name, false);
    for (const QString &name : found)
        kept.answers.insert(name, true);
}

// The question as the rest of the code asks it. Waiting first lets it use the answers the warm-up
// has gathered and keeps this lookup from running beside that thread; the price is that the first
// caller may block until the thread is done.
bool themeHasIcon(const QString &name)
{
    awaitSymbolIcons();
    return lookUpInTheme(name);
}

// Qt's own platform themes leave theme icons to Qt's loader. Another maker's theme plugin
// (a desktop's own) may bring an icon engine of its own, which stays on the GUI thread.
bool themeIconsAreQts()
{
    // Looks through the shared objects loaded into the process at this moment. A theme plugin that
    // is loaded later is not seen, so the answer only means something once the application object
    // exists and has loaded its platform theme.
    bool foreign = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // The name can be null or empty, as it is for the main program; both become an empty
            // path that matches nothing. The lambda captures nothing because it has to convert to
            // a C function pointer, so the result travels through `data`.
            const std::string_view path(info->dlpi_name ? info->dlpi_name : "");
            if (path.find("/platformthemes/") != std::string_view::npos && !path.ends_with("/libqgtk3.so")
                && !path.ends_with("/libqxdgdesktopportal.so"))
                *static_cast<bool *>(data) = true;
            // Zero tells dl_iterate_phdr to go on to the next object.
            return 0;
        },
        &foreign);
    return !foreign;
}

// The theme names to try for a row, best first: `folder` gives `folder-symbolic`, then `folder`. A
// row without a theme icon gives an empty list, so sourceOf asks the theme nothing for it and goes
// straight to the bundled SVG.
QStringList themeNamesOf(const SymbolRow &row)
{
    const QString themeName = text(row.themeIcon);
    if (themeName.isEmpty())
        return {};
    // Symbolic (one-colour) variants are closest to our line glyphs.
    return {themeName + QStringLiteral("-symbolic"), themeName};
}

// Every theme name the symbols' table may ask, in its order.
QStringList themeNamesOfTable()
{
    QStringList names;
    for (const SymbolRow &row : kSymbols)
        names.append(themeNamesOf(row));
    // Several symbols share a theme name, `folder` and `folder.fill` for instance. Removing the
    // repeats keeps the first of each, so the order stays the same from run to run for an
    // unchanged table; the list is also an input of the stamp of the saved answers.
    names.removeDuplicates();
    return names;
}

// Where a symbol's glyph comes from: the theme's icon, or else (empty) the bundled SVG.
struct SymbolSource {
    // When set, this name has just been confirmed by themeHasIcon and the other field is empty.
    QString themeIcon;
    // When set, a file name without folder or extension, as renderBundled expects it.
    QString bundledFile;
};

// Decides between theme and bundled SVG. For `gear` it asks for `preferences-system-symbolic`,
// then `preferences-system`, and falls back to the bundled `gear`. This may wait for the warm-up
// thread, but a row without a theme icon never asks and so never waits.
SymbolSource sourceOf(const QString &symbolName)
{
    const SymbolRow *row = rowFor(symbolName);
    // An unknown name still gets a visible glyph, the bundled `generic`, rather than an empty
    // icon; hasSymbol tells the two cases apart.
    if (!row)
        return {{}, QStringLiteral("generic")};
    for (const QString &name : themeNamesOf(*row)) {
        if (themeHasIcon(name))
            return {name, {}};
    }
    return {{}, text(row->bundled)};
}

// Bundled SVGs are parsed once each and drawn from the parsed document. Through QIcon,
// Qt's SVG engine parsed a file again for every size and for every question about it
// (about three times for an icon's first paint, most of a first frame's icon cost).
QImage renderBundled(const QString &file, int pixels)
{
    // Has to come before the resource is opened: until the initialiser has run, the path below may
    // lead to nothing.
    initSymbolIconResources();
    // The last run's pixels when the SVG is the one they were drawn from.
    const QString path = QStringLiteral(":/orv/icons/") + file + QStringLiteral(".svg");
    // Stays alive through the fingerprint below, which reads the resource's bytes in place without
    // copying them.
    const QResource resource(path);
    // Taken over the bytes as the resource stores them. It goes into both the search and the
    // insert, together with file and pixel size, so pixels are matched to the SVG content they
    // came from and not just to its name.
    const quint64 fingerprint = GlyphDiskCache::fingerprintOf(
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    // A hit ends here, before any SVG is parsed.
    if (std::optional<QImage> kept = GlyphDiskCache::shared().find(file, pixels, fingerprint))
        return *kept;
    // Never destroyed, as the icons they draw live until the application object goes.
    static std::mutex lock;
    static auto *renderers = new QHash<QString, QSvgRenderer *>;
    QSvgRenderer *renderer = nullptr;
    {
        // Covers the search, the parse and the insert together, so a file is parsed once even if
        // two threads want it at the same time. Rendering happens after the lock is released.
        const std::lock_guard guard(lock);
        auto it = renderers->find(file);
        // A file that fails to parse is kept as well, as an invalid renderer, so later calls do
        // not try it again.
        if (it == renderers->end())
            it = renderers->insert(file, new QSvgRenderer(path));
        // The pointer is copied out because a later insert may move the map's entries; the
        // renderer itself stays where it is.
        renderer = *it;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the SVG paints only its shapes. Without this the
    // background would be noise, and so would the whole result when the renderer is invalid.
    image.fill(Qt::transparent);
    // An SVG that is missing or broken leaves a fully transparent image, which is returned but not
    // put into the disk cache, so a failure does not outlive this run there.
    if (renderer->isValid()) {
        QPainter painter(&image);
        renderer->render(&painter); // the square view box over the whole image
        // The drawing has to be finished before the image is handed to the cache and returned.
        painter.end();
        GlyphDiskCache::shared().insert(file, pixels, fingerprint, image);
    }
    return image;
}

// A glyph `size` device-independent pixels square, drawn by `draw` at its size in device
// pixels once and kept in QPixmapCache: views ask for the same few from their paint events.
template <typename Draw>
QPixmap cachedGlyph(const QString &key, int size, qreal ratio, Draw draw)
{
    // Everything that changes the pixels has to be part of `key`: size, ratio, and the tint if
    // there is one. Otherwise a glyph drawn for one request would be served for another.
    // QPixmapCache belongs to the GUI thread, and so does this function.
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // The image is made in device pixels: size 16 at ratio 1.25 gives 20. The lower bound of 1
    // keeps a size of zero from producing a null image that cannot be painted on.
    QPixmap pixmap = QPixmap::fromImage(draw(qMax(1, qRound(size * ratio))));
    // Makes the 20 pixels of that example count as 16 again when a painter places them. It is set
    // before the insert so that later hits carry the ratio too.
    pixmap.setDevicePixelRatio(ratio);
    // The cache may drop an entry at any time to stay within its limit; the glyph is then simply
    // drawn again on the next request.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap bundledPixmap(const QString &file, int size, qreal ratio)
{
    // The prefix keeps these untinted glyphs apart from those of symbolPixmap, which share the
    // same cache. A key reads like `orv.bundled/gear/16/1.25`.
    const QString key = u"orv.bundled/" + file + u'/' + QString::number(size) + u'/' + QString::number(ratio);
    return cachedGlyph(key, size, ratio, [&](int pixels) { return renderBundled(file, pixels); });
}

// Declared ahead because symbolIcon below needs it, while its body needs SymbolEngine, which is
// defined further down and itself uses symbolPixmap.
QIcon bundledIcon(const QString &file);

} // namespace

// The untinted icon, in the colours of the theme's icon or of the SVG. Whether it comes from the
// theme or from the bundle is settled here, when the icon is made, so this call may wait for the
// warm-up; the bundled drawing itself happens later, in SymbolEngine.
QIcon symbolIcon(const QString &symbolName)
{
    const SymbolSource source = sourceOf(symbolName);
    return source.themeIcon.isEmpty() ? bundledIcon(source.bundledFile) : QIcon::fromTheme(source.themeIcon);
}

void prepareSymbolIcons()
{
    // Held until the thread object is assigned. A caller of awaitSymbolIcons that already sees the
    // pending flag blocks on this lock and then finds a thread it can join.
    const std::lock_guard guard(warmUpLock);
    // A second call while a thread is started but not yet joined does nothing. With a foreign
    // theme plugin nothing is started either, and each name is looked up on the caller's thread
    // when it is first needed.
    if (warmUp.joinable() || warmUpPending.load() || !themeIconsAreQts())
        return;
    // What the loader asks the platform theme (a desktop's settings) is asked here, on
    // this thread; the other thread then only reads the theme's files.
    const ThemeIconAnswers::Setup setup{QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths()};
    (void)QIcon::fallbackSearchPaths();
    // Worked out here and handed over as a plain string, so the thread does not have to ask for
    // the application's cache folder.
    const QString answersFile =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/theme-icons.bin");
    // Set before the thread exists, so there is no moment in which it runs and awaitSymbolIcons
    // would pass it by.
    warmUpPending.store(true);
    // Captures by value, because this function returns while the thread is still working and its
    // locals are gone by then.
    warmUp = std::thread([setup, answersFile] {
        const QStringList asked = themeNamesOfTable();
        // Made from the theme setup and the full list of names asked, then used both to read the
        // saved answers and to write new ones.
        const QByteArray stamp = ThemeIconAnswers::stamp(setup, asked);
        // If the file cannot be read, or decode gives nothing for this stamp, control falls
        // through to the full round of questions below.
        if (const auto bytes = readWholeFile(answersFile)) {
            if (const auto found = ThemeIconAnswers::decode(*bytes, stamp)) {
                // Fills the memory for every name asked, not only for those found, so later
                // lookups for this theme do not go to the disk. Nothing is written on this path,
                // as the file already holds these answers.
                rememberThemeAnswers(setup.themeName, asked, *found);
                // Only the icons the theme has are ever loaded from it: the loader reads the
                // theme's index for them here rather than on the GUI thread.
                for (const QString &name : *found)
                    (void)QIcon::hasThemeIcon(name);
                return;
            }
        }
        // The slow path, when there are no saved answers to use. lookUpInTheme remembers each
        // answer as it goes, hits and misses alike, so only the list for the file has to be
        // collected here.
        QStringList found;
        for (const QString &name : asked) {
            if (lookUpInTheme(name))
                found.append(name);
        }
        // Kept for the next start; a file that is missing or broken is only asked again.
        QDir().mkpath(QFileInfo(answersFile).absolutePath());
        // The condition after the semicolon is true on failure. It is only logged: this run
        // already has its answers in memory, and the next one asks the theme again.
        if (auto written = writeFileAtomically(answersFile, ThemeIconAnswers::encode(stamp, found),
                                               FileAccess::ownerOnly, Durability::cache);
            !written)
            qCWarning(OrvLog::general, "Failed to save %s: %s", "theme-icons.bin", qUtf8Printable(written.error()));
    });
}

// Blocks until the warm-up thread has finished and joins it. It returns at once if none was
// started or it was joined before, so it can be called freely, but not from the warm-up thread
// itself, which would wait for its own end.
void awaitSymbolIcons()
{
    // Pairs with the release store below: whoever reads false after a join also sees everything
    // the thread wrote.
    if (!warmUpPending.load(std::memory_order_acquire))
        return;
    const std::lock_guard guard(warmUpLock);
    // Two callers can both get past the flag. The second takes the lock after the first has joined
    // and finds nothing left to join; joining twice would throw.
    if (warmUp.joinable())
        warmUp.join();
    // Cleared only after the join, so nobody skips the wait while the thread is still running.
    // From here on prepareSymbolIcons could start a new thread.
    warmUpPending.store(false, std::memory_order_release);
}

// Draws the symbol in one colour at `size` device-independent pixels and keeps the result. Views
// may call it from each paint: a hit costs one cache search, with no theme question and no
// rasterising.
QPixmap symbolPixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio)
{
    // A ratio of zero or less would give a useless pixel size, so it counts as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rendering the SVG on every paint would redo the theme lookup and the rasterising.
    const QString key = u"orv.symbol/" + symbolName + u'/' + QString::number(size) + u'/' +
                        QString::number(tint.rgba(), 16) + u'/' + QString::number(ratio);
    // Runs only on a miss and before cachedGlyph returns, so capturing the parameters by reference
    // is sound. The theme is therefore asked, and the warm-up waited for, only when a glyph really
    // has to be drawn.
    return cachedGlyph(key, size, ratio, [&](int pixels) {
        const SymbolSource source = sourceOf(symbolName);
        QImage image;
        if (source.themeIcon.isEmpty()) {
            // Comes back in the SVG's own colours. The tint is applied to it afterwards, so one
            // entry in the disk cache serves every tint of the same file and size.
            image = renderBundled(source.bundledFile, pixels);
        } else {
            // The theme's icon is painted into an image of the same size and format as the bundled
            // one, so the colouring step below treats both alike. It starts transparent because
            // the alpha left by the icon becomes the shape.
            image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Lives only in this block. An image can have one active painter at a time, so this
            // one must be gone before the colouring painter is made.
            QPainter painter(&image);
            QIcon::fromTheme(source.themeIcon).paint(&painter, QRect(0, 0, pixels, pixels));
        }
        // Keep the glyph's coverage, replace its colours.
        QPainter painter(&image);
        // SourceIn takes the colour from the fill and multiplies its alpha by what is already
        // there. Under an opaque tint, a pixel of alpha 128 becomes the tint at alpha 128 and an
        // empty pixel stays empty. A many-coloured theme icon therefore ends up as a one-colour
        // silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
        // Finishes the drawing before the image is returned and turned into a pixmap.
        painter.end();
        return image;
    });
}

namespace {

// A symbol drawn when a size is first asked for: a window builds many buttons whose
// icons it shows later or never, and rasterising every size of every SVG up front cost a
// large part of the start-up. Tinted, it draws the symbol `m_name` in one colour;
// untinted, the bundled SVG file `m_name` as it is.
class SymbolEngine final : public QIconEngine {
public:
    // Only stores its arguments, with no lookup and no drawing, which is what makes building an
    // icon cheap.
    SymbolEngine(QString name, std::optional<QColor> tint) : m_name(std::move(name)), m_tint(tint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Takes the scale of the device being painted on, so the glyph has one image pixel for
        // each device pixel on a scaled screen. Without a device it falls back to 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // Centres the largest square in the rectangle, so the glyph is not stretched. A rectangle
        // 40 wide and 16 high at the origin gives a side of 16 and a left edge of 12.
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(square, scaledPixmap(QSize(side, side), mode, state, ratio));
    }
    // Carries no scale, so the size is taken as plain pixels at ratio 1.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // Where both ways of drawing meet: paint and pixmap end here. The size counts
    // device-independent pixels, which cachedGlyph multiplies by `scale`. The icon state is
    // ignored, so on and off look the same.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The shorter side decides, and an empty size still asks for one pixel.
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap pixmap = m_tint ? symbolPixmap(m_name, side, *m_tint, scale) : bundledPixmap(m_name, side, scale);
        // The disabled and selected looks are derived from the normal glyph by the widget style on
        // each call and are not kept in the glyph cache. Other modes return the glyph as it is.
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            // The style takes its colours from the option, so the current palette is passed with
            // it; a palette change then shows at the next request.
            option.palette = QApplication::palette();
            if (QStyle *style = QApplication::style())
                pixmap = style->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }
    // Reports the square that will really be drawn: a request for 40 by 16 answers 16 by 16, in
    // line with scaledPixmap.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    // Common sizes for callers that ask what there is. They are no limit, as scaledPixmap draws
    // any size from the SVG or the theme's icon.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(12, 12), QSize(16, 16), QSize(24, 24), QSize(32, 32)};
    }
    // Names the kind of engine, not the symbol: all tinted icons share one key and all untinted
    // ones the other, so it cannot serve to tell two icons apart.
    QString key() const override
    {
        return m_tint ? QStringLiteral("orv.tintedSymbol") : QStringLiteral("orv.bundledSymbol");
    }
    // Copies just the name and the tint. The drawn glyphs live in QPixmapCache under keys built
    // from those, so a copy finds the same entries. The caller owns the new engine.
    QIconEngine *clone() const override { return new SymbolEngine(m_name, m_tint); }

private:
    QString m_name;
    // Also decides how `m_name` is read: with a tint it is a symbol name to look up in the table,
    // without one a file name that is used directly.
    std::optional<QColor> m_tint;
};

QIcon bundledIcon(const QString &file)
{
    // QIcon takes ownership of the engine, so nothing here has to delete it.
    return QIcon(new SymbolEngine(file, std::nullopt));
}

} // namespace

// Makes the icon without looking the name up. Table, theme and warm-up come into play only when
// symbolPixmap first draws it, so an unknown name shows up then, as the generic glyph.
QIcon symbolIcon(const QString &symbolName, const QColor &tint)
{
    return QIcon(new SymbolEngine(symbolName, tint));
}

// Lists the names in table order, one entry per row, so a name that has two rows appears twice.
// Neither the theme nor the warm-up is involved.
QStringList symbolNames()
{
    QStringList names;
    for (const SymbolRow &row : kSymbols)
        names << text(row.symbol);
    return names;
}

// Tells whether the table has a row for the name, regardless of the theme. It is the way to find
// out beforehand that a name would be drawn as the generic glyph.
bool hasSymbol(const QString &symbolName)
{
    return rowFor(symbolName) != nullptr;
}

} // namespace orv
