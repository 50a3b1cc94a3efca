/*
 * Puts a fixed list of four entries beside a stack of four panes, which the constructor builds all
 * at once. The list's current row drives the stack by index, so the order of the addWidget calls,
 * the order of the entries and the values of Pane must agree. The panes work on shared stores and
 * on the configuration of the AppState passed in.
 */
#include "ui/settings/SettingsPanesView.h"

#include "app/AppState.h"
#include "config/ConfigStore.h"
#include "mcp/MCPManager.h"
#include "memory/CockpitProfileStore.h"
#include "memory/LearnedContextStore.h"
#include "memory/LearningStore.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/settings/AutonomySettingsView.h"
#include "ui/settings/LearnedContextSettingsView.h"
#include "ui/settings/MCPSettingsView.h"
#include "ui/settings/PersonalizationSettingsView.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

namespace orv {

SettingsPanesView::SettingsPanesView(AppState &appState, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new QListWidget(this);
    m_list->setFixedWidth(200);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    row->addWidget(m_list);
    row->addWidget(dividerLine(Qt::Vertical, this));
    m_stack = new QStackedWidget(this);
    row->addWidget(m_stack, 1);

    ConfigStore &config = appState.configStore();
    m_stack->addWidget(new MCPSettingsView(config, MCPManager::shared(), m_stack));
    LearnedContextStore &store = LearnedContextStore::shared();
    // The two callbacks below keep this pointer, so the AppState must outlive their use. The
    // project directory is worked out at each call and so follows the active tab.
    AppState *state = &appState;
    m_stack->addWidget(new LearnedContextSettingsView(
        LearnedContextSettingsView::Environment{
            store, MemoryStore::shared(), LearningStore::shared(), ProjectRulesLoader::shared(),
            [state] { return LearnedContextLogic::projectDirectory(state->tabs(), state->activeTabId()); },
            [state](const QString &path) { state->addTextEditorTab(path); }},
        m_stack));
    m_stack->addWidget(new PersonalizationSettingsView(config, CockpitProfileStore::shared(),
                                                       PersonalizationSources::historyInsights(),
                                                       PersonalizationSources::systemProfile(), m_stack));
    m_stack->addWidget(new AutonomySettingsView(config, m_stack));

    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("server.rack"), QStringLiteral("MCP Servers")},
        {QStringLiteral("books.vertical"), QStringLiteral("Contexto Aprendido")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("Personalização")},
        {QStringLiteral("hand.raised.square"), QStringLiteral("Autonomia")}};
    for (const auto &[symbol, title] : entries)
        new QListWidgetItem(symbolIcon(symbol), title, m_list);
    // Connected before the first row is set, so that this selection reaches the stack as well.
    connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
    m_list->setCurrentRow(0);
}

void SettingsPanesView::showPane(Pane pane)
{
    // Goes through the list so that the highlight and the stack change together; setting the stack
    // directly would leave the old row marked.
    m_list->setCurrentRow(int(pane));
}

QWidget *SettingsPanesView::pane(Pane pane) const
{
    // The stack keeps ownership of the pane; an index outside it gives null.
    return m_stack->widget(int(pane));
}

} // namespace orv
