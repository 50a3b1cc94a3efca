#pragma once
// The confirmation of an agent run's execution plan before any step runs, titled
// "Pré-visualização (Dry Run)": the plan's highest risk, three summary cards (actions,
// affected paths, reversible changes), the steps grouped by kind in sections that
// open and close, the affected paths, and "Cancelar" (Escape) and "Executar" (Return).
// A pure presenter: its two actions are its owner's. GUI thread.
#include "models/ExecutionPlan.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QDialog;
class QVBoxLayout;

namespace orv {

class DryRunPreviewView : public QWidget {
    Q_OBJECT
public:
    DryRunPreviewView(ExecutionPlan plan, std::function<void()> onApprove, std::function<void()> onCancel,
                      QWidget *parent = nullptr);
    // The preview as a window-modal sheet over `parent`, opened: no close button of its
    // own, only its two answers end it, and Escape answers as "Cancelar".
    static QDialog *openSheet(QWidget *parent, ExecutionPlan plan, std::function<void()> onApprove,
                              std::function<void()> onCancel);
    bool isExpanded(ExecutionStepKind kind) const { return m_expanded.contains(int(kind)); }
    void toggle(ExecutionStepKind kind);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();

    ExecutionPlan m_plan;
    std::function<void()> m_onApprove;
    std::function<void()> m_onCancel;
    QSet<int> m_expanded;
    QVBoxLayout *m_content;
};

} // namespace orv
