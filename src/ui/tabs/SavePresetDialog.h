#pragma once
// The "Salvar Layout" prompt of the tab strip: a name field, "Cancelar" and "Salvar".
// It only collects the name: "Salvar" asks the strip to save (saveRequested), and the
// strip either accepts the dialog or shows why the preset could not be saved, which
// keeps the dialog open with only "Fechar" left.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class SavePresetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SavePresetDialog(QWidget *parent = nullptr);

    QString name() const;
    // Also clears an error shown before and enables the controls again.
    void setName(const QString &name);
    void showSaveError(const QString &message);
    QLabel *errorLabel() const { return m_error; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested();

private:
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace orv
