#include "ui/base/SymbolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSize>

#include <array>
#include <string_view>

// Resources of a static library are only linked in when something references their
// initialiser, and Q_INIT_RESOURCE must be used outside any namespace.
static void initSymbolIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(orv_symbol_icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace orv {

namespace {

struct SymbolRow {
    std::string_view symbol;
    std::string_view themeIcon; // freedesktop name, "-symbolic" tried first; empty: bundled only
    std::string_view bundled;   // file in icons/
};

// Add a row per new symbol name; the SVG goes to src/ui/base/icons and its qrc.
constexpr std::array kSymbols{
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
    // Settings panes: MCP servers, learned context, personalisation.
    SymbolRow{"plus.circle", "list-add", "plus"},
    SymbolRow{"server.rack", "network-server", "drive"},
    SymbolRow{"books.vertical", "accessories-dictionary", "doc-text"},
    SymbolRow{"person.crop.circle", "avatar-default", "person"},
    SymbolRow{"cursorarrow.rays", "input-mouse", "generic"},
    SymbolRow{"pencil", "document-edit", "align-left"},
    SymbolRow{"pin", "view-pin", "pin"},
    SymbolRow{"pin.slash", "", "pin-slash"},
    SymbolRow{"exclamationmark.triangle", "dialog-warning", "question-circle"},
    SymbolRow{"exclamationmark.triangle.fill", "dialog-warning", "question-circle"},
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
};

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

const SymbolRow *rowFor(const QString &symbolName)
{
    for (const SymbolRow &row : kSymbols) {
        if (symbolName == QLatin1String(row.symbol.data(), qsizetype(row.symbol.size())))
            return &row;
    }
    return nullptr;
}

QIcon bundledIcon(std::string_view file)
{
    initSymbolIconResources();
    return QIcon(QStringLiteral(":/orv/icons/") + text(file) + QStringLiteral(".svg"));
}

} // namespace

QIcon symbolIcon(const QString &symbolName)
{
    const SymbolRow *row = rowFor(symbolName);
    if (!row)
        return bundledIcon("generic");
    const QString themeName = text(row->themeIcon);
    // Symbolic (one-colour) variants are closest to our line glyphs.
    for (const QString &name : {QString(themeName + QStringLiteral("-symbolic")), themeName}) {
        if (!themeName.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return bundledIcon(row->bundled);
}

QPixmap symbolPixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Views ask for the same few glyphs from their paint events; rendering the SVG each
    // time would redo the theme lookup and the rasterising per frame.
    const QString key = u"orv.symbol/" + symbolName + u'/' + QString::number(size) + u'/' +
                        QString::number(tint.rgba(), 16) + u'/' + QString::number(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const int pixels = qMax(1, qRound(size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        symbolIcon(symbolName).paint(&painter, QRect(0, 0, pixels, pixels));
        // Keep the glyph's coverage, replace its colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString &symbolName, const QColor &tint)
{
    QIcon icon;
    for (int size : {12, 16, 24, 32}) {
        icon.addPixmap(symbolPixmap(symbolName, size, tint, 1.0));
        icon.addPixmap(symbolPixmap(symbolName, size, tint, 2.0));
    }
    return icon;
}

QStringList symbolNames()
{
    QStringList names;
    for (const SymbolRow &row : kSymbols)
        names << text(row.symbol);
    return names;
}

bool hasSymbol(const QString &symbolName)
{
    return rowFor(symbolName) != nullptr;
}

} // namespace orv
