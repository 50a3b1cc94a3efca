#pragma once
// What the learned-context pane shows and which folder it works in, without a window.
#include "memory/LearnedContextStore.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

class TabKindRegistry;

class LearnedContextLogic {
public:
    enum class ScopeOption { all, global, currentProject };

    // The folder of the project tab the pane follows. The pane itself lives in the
    // settings tab, whose folder says nothing about a project: the active tab when it
    // works in a folder, else the nearest such tab to its left, then to its right.
    static std::optional<QString> projectDirectory(const QList<TerminalTab> &tabs, const std::optional<QUuid> &activeTabId,
                                                   const TabKindRegistry &kinds);
    static LearnedScopeFilter scopeFilter(ScopeOption option, const std::optional<QString> &currentDirectory);

    static QString originLabel(LearnedItem::Origin origin);  // "Memória", "Lição", "Padrão", "Regras do projeto"
    static QString originSymbol(LearnedItem::Origin origin);
    static QString scopeBadge(const LearnedItem &item);      // "Projeto" or "Global"
    static std::optional<QString> occurrencesText(qint64 n); // "×n" from 2 on
    static QString listTitle(qsizetype count);               // "Itens (n)"
    // The delete confirmation's message: the title's first 120 characters in quotes.
    static QString deleteMessage(const LearnedItem &item);
    static QString truncationWarning();
};

} // namespace orv
