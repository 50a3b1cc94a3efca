#pragma once
// The mosaic tab: terminals and explorers side by side in one tab. Its new-tab entries
// are the strip's own "Novo Mosaico" submenu (layouts and saved presets).
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerMosaicTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
