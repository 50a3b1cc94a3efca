#pragma once
// The "Salvar Layout" prompt of the tab strip: a name field, "Cancelar" and "Salvar".
// It only collects the name; the strip saves the preset when it is accepted.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orv {

class SavePresetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SavePresetDialog(QWidget *parent = nullptr);

    QString name() const;
    void setName(const QString &name);
    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace orv
