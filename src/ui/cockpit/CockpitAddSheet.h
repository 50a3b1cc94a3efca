#pragma once
// The add-repository sheet: a path (typed or chosen), an optional name and an optional
// group. Its fields write straight into the cockpit's model; "Adicionar" is enabled only
// for a path that is not blank and closes the sheet when the registry takes the folder.
// GUI thread.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orv {

class CockpitViewModel;

class CockpitAddSheet : public QDialog {
    Q_OBJECT
public:
    // `choose` runs the folder picker (the cockpit's own chooser).
    CockpitAddSheet(CockpitViewModel &model, std::function<void()> choose, QWidget *parent = nullptr);

    QLineEdit *pathField() const { return m_path; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *groupField() const { return m_group; }
    QPushButton *addButton() const { return m_add; }

private:
    void store();

    CockpitViewModel &m_model;
    QLineEdit *m_path = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_group = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace orv
