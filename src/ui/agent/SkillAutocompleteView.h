#pragma once
// The list of skills over the input bar while its text is "/" and a word: the store's
// skills whose name holds the query, one row each (icon, "/name", the first 60
// characters of the instruction, the parameter count), the first highlighted. A click
// on a row chooses its skill. With no match it draws nothing. It follows the store, so
// a skill added elsewhere shows at once. GUI thread.
#include "models/Skill.h"

#include <QFrame>
#include <QList>
#include <QString>

class QVBoxLayout;

namespace orv {

class SkillStore;

class SkillAutocompleteView : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPreviewLength = 60;
    static constexpr int kMaxWidth = 400;

    explicit SkillAutocompleteView(SkillStore &store, QWidget *parent = nullptr);

    // The text after "/"; a new query highlights the first row again.
    void setQuery(const QString &query);
    QString query() const { return m_query; }
    int selectedIndex() const { return m_selectedIndex; }
    const QList<Skill> &results() const { return m_results; }

    // "3 param"; empty without parameters.
    static QString parameterCountText(const Skill &skill);

Q_SIGNALS:
    void skillSelected(const orv::Skill &skill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    SkillStore &m_store;
    QString m_query;
    int m_selectedIndex = 0;
    QList<Skill> m_results;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace orv
