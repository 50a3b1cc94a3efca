#pragma once
// The sheet that asks for the sudo password when a command of the agent needs it.
// The host shows it window-modal and resumes the waiting run from onResponse, which
// receives exactly one answer: the password (with the save choice) or a refusal.
// Closing the sheet in any other way (Escape, the window's close button) refuses.
#include "terminal/SudoManager.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orv {

// What the sheet shows and what its actions answer; no widgets.
class SudoPromptLogic {
public:
    explicit SudoPromptLogic(SudoManager &manager) : m_manager(manager) {}

    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    bool savePassword() const { return m_savePassword; }
    void setSavePassword(bool save) { m_savePassword = save; }

    bool canSubmit() const { return !m_answered && !m_password.isEmpty(); }
    // The answer with the password, once; nothing while the field is empty.
    std::optional<SudoPasswordResponse> submit();
    // The refusal, once; nothing after an answer.
    std::optional<SudoPasswordResponse> refuse();
    bool answered() const { return m_answered; }

    bool showsSavedPasswordRow() const { return m_manager.hasSavedPassword(); }
    // The result is not shown: the row simply stays when the removal failed.
    void clearSavedPassword() { (void)m_manager.clear(); }

private:
    SudoManager &m_manager;
    QString m_password;
    bool m_savePassword = false;
    bool m_answered = false;
};

class SudoPromptView : public QDialog {
    Q_OBJECT
public:
    using ResponseHandler = std::function<void(const SudoPasswordResponse &)>;

    SudoPromptView(SudoManager &manager, ResponseHandler onResponse, QWidget *parent = nullptr);

    void reject() override;
    // Closes the sheet when its question was answered elsewhere: no refusal is sent.
    void closeWithoutAnswer();

private:
    void submitPassword();
    void refreshSavedRow();

    SudoPromptLogic m_logic;
    ResponseHandler m_onResponse;
    QLineEdit *m_passwordField = nullptr;
    QCheckBox *m_saveToggle = nullptr;
    QWidget *m_savedRow = nullptr;
    QPushButton *m_authorizeButton = nullptr;
};

} // namespace orv
