#include "ui/tabs/TerminalContainerLogic.h"

#include "ui/tabs/TerminalTabsLogic.h"

namespace orv {

ContainerContent TerminalContainerLogic::choose(const QList<TerminalTab> &tabs,
                                                const std::optional<QUuid> &activeTabId,
                                                const EditorBufferProbe &hasEditorBuffer)
{
    using Kind = ContainerContent::Kind;
    if (!activeTabId)
        return {};
    const std::optional<TerminalTab> active = TerminalTabsLogic::findTab(tabs, *activeTabId);
    if (!active)
        return {};

    switch (active->tabMode) {
    case TabMode::terminal:
        return {Kind::terminalPane, *active};
    case TabMode::mosaic:
        return {active->mosaicLayout ? Kind::mosaic : Kind::mosaicWithoutLayout, *active};
    case TabMode::textEditor:
        if (hasEditorBuffer && !hasEditorBuffer(active->id))
            return {Kind::editorCannotOpen, *active};
        return {Kind::unavailable, *active};
    case TabMode::settings:
        return {Kind::settings, *active};
    case TabMode::explorer:
        return {Kind::explorer, *active};
    case TabMode::git:
    case TabMode::diskAnalyzer:
    case TabMode::whatsapp:
    case TabMode::cockpit:
    case TabMode::timeline:
    case TabMode::remoteRepos:
        break;
    }
    return {Kind::unavailable, *active};
}

QString TerminalContainerLogic::defaultClonePath(const QList<TerminalTab> &tabs, const QString &defaultDirectory)
{
    for (const TerminalTab &tab : tabs) {
        switch (tab.tabMode) {
        case TabMode::settings:
        case TabMode::cockpit:
        case TabMode::timeline:
        case TabMode::remoteRepos:
            continue;
        default:
            return tab.currentDirectory;
        }
    }
    return defaultDirectory;
}

QString TerminalContainerLogic::unavailableText()
{
    return QStringLiteral("Esta aba ainda não está disponível nesta versão.");
}

} // namespace orv
