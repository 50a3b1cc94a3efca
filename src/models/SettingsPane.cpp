/*
 * Holds the title, icon and section of every settings pane in one table and answers the lookups
 * from it. title(), icon() and section() go through paneRow(), which uses the pane's numeric value
 * as the row index, so table and enum must keep the same order. panes() builds the list of one
 * section by filtering all panes.
 */
#include "models/SettingsPane.h"

namespace orv {

namespace {

// One table row. The title holds UTF-8 with accents, the icon name plain ASCII, hence the
// different conversions in title() and icon().
struct PaneRow {
    const char *title;
    const char *icon;
    SettingsPaneSection section;
};

// In declaration order of SettingsPane.
constexpr PaneRow kPaneRows[] = {
    {"Provedores IA", "cpu", SettingsPaneSection::ai},
    {"Transcrição", "waveform", SettingsPaneSection::ai},
    {"Conteúdo de arquivos", "doc.text.magnifyingglass", SettingsPaneSection::ai},
    {"Quick Assist", "sparkles", SettingsPaneSection::ai},
    {"Personalização", "brain", SettingsPaneSection::ai},
    {"Contexto Aprendido", "books.vertical", SettingsPaneSection::ai},
    {"Skills", "sparkle", SettingsPaneSection::ai},
    {"Rotinas", "list.bullet.clipboard", SettingsPaneSection::ai},
    {"Clipboard", "doc.on.clipboard", SettingsPaneSection::app},
    {"Automações", "bolt.badge.clock", SettingsPaneSection::app},
    {"Geral", "gear", SettingsPaneSection::app},
    {"Pacotes", "shippingbox.fill", SettingsPaneSection::app},
    {"Terminal", "terminal.fill", SettingsPaneSection::app},
    {"Integração", "puzzlepiece.extension", SettingsPaneSection::integrations},
    {"MCP Servers", "server.rack", SettingsPaneSection::integrations},
    {"WhatsApp", "message.fill", SettingsPaneSection::integrations},
    {"Atalhos", "keyboard", SettingsPaneSection::app},
    {"Permissões", "lock.shield", SettingsPaneSection::app},
    {"Autonomia", "hand.raised.square", SettingsPaneSection::app},
};
// Catches a pane added without its row, but compares only the lengths: two swapped rows would
// still compile and show the wrong title.
static_assert(std::size(kPaneRows) == std::size(RawEnum<SettingsPane>::table));

const PaneRow &paneRow(SettingsPane pane)
{
    return kPaneRows[std::size_t(pane)];
}

} // namespace

QString title(SettingsPane pane)
{
    return QString::fromUtf8(paneRow(pane).title);
}

QString icon(SettingsPane pane)
{
    return QString::fromLatin1(paneRow(pane).icon);
}

SettingsPaneSection section(SettingsPane pane)
{
    return paneRow(pane).section;
}

// The app rows stand on both sides of the integrations rows, so a section is no single slice of
// the table and has to be filtered.
QList<SettingsPane> panes(SettingsPaneSection wanted)
{
    QList<SettingsPane> result;
    for (const SettingsPane pane : allCases<SettingsPane>()) {
        if (section(pane) == wanted)
            result.append(pane);
    }
    return result;
}

QString title(SettingsPaneSection section)
{
    switch (section) {
    case SettingsPaneSection::ai: return QStringLiteral("Inteligência Artificial");
    case SettingsPaneSection::app: return QStringLiteral("App");
    case SettingsPaneSection::integrations: return QStringLiteral("Integrações");
    }
    // Reached only by a value that is none of the three sections.
    return {};
}

} // namespace orv
