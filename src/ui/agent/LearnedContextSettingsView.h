#pragma once
// The pane of everything the agent learnt: the memories it saved by itself in the last
// 24 hours (with "Desfazer"), the project's rules file (open it, or create it at the
// repository root), filters by origin, scope and text, and the list of learned items
// with pin, promote, edit and delete. Refreshes on showing, on every filter change and
// after each of its own actions. GUI thread.
#include "ui/agent/LearnedContextLogic.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orv {

class MemoryStore;
class LearningStore;
class ProjectRulesLoader;

class LearnedContextSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        LearnedContextStore &store;
        MemoryStore &memories;
        LearningStore &learnings;
        const ProjectRulesLoader &rules;
        std::function<std::optional<QString>()> projectDirectory; // the project tab's folder
        std::function<void(const QString &filePath)> openInEditor;
    };
    explicit LearnedContextSettingsView(Environment environment, QWidget *parent = nullptr);

    void refresh();
    const QList<LearnedItem> &items() const { return m_items; }
    const QList<LearnedItem> &recentCaptures() const { return m_recentCaptures; }
    void setOriginFilter(std::optional<LearnedItem::Origin> origin);
    void setScopeOption(LearnedContextLogic::ScopeOption option);
    void setSearchQuery(const QString &query);
    // The row actions, as the buttons call them.
    void createRulesFile();
    void editItem(const LearnedItem &item);
    void confirmDelete(const LearnedItem &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *itemRow(const LearnedItem &item, QWidget *parent);

    Environment m_env;
    std::optional<LearnedItem::Origin> m_origin;
    LearnedContextLogic::ScopeOption m_scope = LearnedContextLogic::ScopeOption::all;
    QString m_query;
    QList<LearnedItem> m_recentCaptures;
    std::optional<ProjectRules> m_rulesRaw;
    std::optional<LearnedItem> m_rulesItem;
    QList<LearnedItem> m_items;

    QVBoxLayout *m_page = nullptr;
    QWidget *m_sections = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_filters = nullptr;
};

} // namespace orv
