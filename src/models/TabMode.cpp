/*
 * Maps a tab kind to its built-in title and icon name through plain switches that keep no state.
 * The titles are fixed text, partly Portuguese, and do not go through a translation call.
 */
#include "models/TabMode.h"

namespace orv {

QString defaultTitle(TabMode mode)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // TabMode value that has no title here.
    switch (mode) {
    case TabMode::terminal: return QStringLiteral("Terminal");
    case TabMode::explorer: return QStringLiteral("Explorer");
    case TabMode::mosaic: return QStringLiteral("Mosaico");
    case TabMode::git: return QStringLiteral("Git");
    case TabMode::diskAnalyzer: return QStringLiteral("Disco");
    case TabMode::whatsapp: return QStringLiteral("WhatsApp");
    case TabMode::textEditor: return QStringLiteral("Editor");
    case TabMode::settings: return QStringLiteral("Configurações");
    case TabMode::cockpit: return QStringLiteral("Cockpit");
    case TabMode::timeline: return QStringLiteral("Timeline");
    case TabMode::remoteRepos: return QStringLiteral("Repositórios");
    }
    // Reached only by a value outside the listed ones, such as a bad cast; the result is then a
    // null string.
    return {};
}

QString tabIcon(TabMode mode)
{
    switch (mode) {
    case TabMode::terminal: return QStringLiteral("terminal.fill");
    case TabMode::explorer: return QStringLiteral("folder.fill");
    case TabMode::mosaic: return QStringLiteral("rectangle.split.2x2.fill");
    case TabMode::git: return QStringLiteral("arrow.triangle.branch");
    case TabMode::diskAnalyzer: return QStringLiteral("chart.pie.fill");
    case TabMode::whatsapp: return QStringLiteral("message.fill");
    case TabMode::textEditor: return QStringLiteral("doc.text.fill");
    case TabMode::settings: return QStringLiteral("gear");
    case TabMode::cockpit: return QStringLiteral("square.grid.2x2");
    case TabMode::timeline: return QStringLiteral("timeline.selection");
    case TabMode::remoteRepos: return QStringLiteral("globe");
    }
    // As with the titles, an unlisted value gives a null string, so a caller has no icon name to
    // draw.
    return {};
}

} // namespace orv
