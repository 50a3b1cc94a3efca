#pragma once
// The routines pane: "Nova" and "Restaurar sementes" in the header, the list of
// routines (icon, name, "/slug") at the left and the editor of the selected one at the
// right (name, goal, one card per step, "Adicionar passo", "Salvar", "Executar agora",
// "Excluir"), or "Escolha uma rotina.". Its rules live in RoutinesSettingsLogic; the
// list follows the store. GUI thread.
#include "models/Routine.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orv {

class RoutineStore;
class RoutinesSettingsLogic;

class RoutinesSettingsView : public QWidget {
    Q_OBJECT
public:
    RoutinesSettingsView(RoutineStore &store, std::function<void(const Routine &)> startRoutine,
                         QWidget *parent = nullptr);
    ~RoutinesSettingsView() override;

    RoutinesSettingsLogic &logic() const { return *m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildList();
    void rebuildDetail();
    QWidget *editor(const Routine &draft);
    QWidget *stepCard(const RoutineStep &step, QWidget *parent);

    RoutineStore &m_store;
    RoutinesSettingsLogic *m_logic = nullptr;
    QVBoxLayout *m_list = nullptr;
    QVBoxLayout *m_detail = nullptr;
};

} // namespace orv
