#pragma once
// The setup wizard sheet: header, step indicator, the current step (address with its
// preview and examples, sign-in, clone with its folder and progress, done) and the
// footer with "Voltar" and the next button. Draws QuickSetupWizardModel and calls it; closing
// the sheet cancels what the wizard still has running. GUI thread.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orv {

class ElidedLabel;
class RemoteExplorerViewModel;
class QuickSetupWizardModel;
class FilePicking;
struct OrvFilePickerRequest;

class QuickSetupWizard : public QDialog {
    Q_OBJECT
public:
    // `files`: where the clone folder is chosen; none: only typed.
    QuickSetupWizard(RemoteExplorerViewModel &explorer, FilePicking *files = nullptr, QWidget *parent = nullptr);
    ~QuickSetupWizard() override;

    QuickSetupWizardModel &model() const { return *m_model; }
    QLineEdit *addressField() const { return m_address; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *backButton() const { return m_back; }
    QLineEdit *tokenField() const { return m_token; }
    QPushButton *browserLoginButton() const { return m_openBrowser; }
    QWidget *oauthWaitingBlock() const { return m_oauthWaiting; }
    QWidget *validatingRow() const { return m_validating; }
    QLineEdit *clonePathField() const { return m_clonePath; }
    QLabel *cloneAddressLabel() const;
    QLabel *cloneTargetLabel() const { return m_cloneTarget; }
    QWidget *cloneProgressBlock() const { return m_cloneBusy; }
    // Chooses the clone's base folder with the file picker, which opens on the folder
    // the field names.
    void chooseCloneFolder();
    OrvFilePickerRequest cloneFolderRequest() const;

protected:
    void done(int result) override;

private:
    void refresh();
    QWidget *buildAddressStep();
    QWidget *buildAuthStep();
    QWidget *buildCloneStep();
    QWidget *buildDoneStep();

    QuickSetupWizardModel *m_model = nullptr;
    FilePicking *m_files = nullptr;
    QVBoxLayout *m_indicator = nullptr;
    QWidget *m_indicatorRow = nullptr;
    QStackedWidget *m_steps = nullptr;
    QLineEdit *m_address = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_previewTile = nullptr;
    QLabel *m_previewName = nullptr;
    QLabel *m_previewBadge = nullptr;
    QLabel *m_previewProject = nullptr;
    QLabel *m_parseError = nullptr;
    QWidget *m_existing = nullptr;
    QLabel *m_existingText = nullptr;
    QWidget *m_signIn = nullptr;
    QLabel *m_authIntro = nullptr;
    QWidget *m_methodRow = nullptr;
    QPushButton *m_browserMethod = nullptr;
    QPushButton *m_patMethod = nullptr;
    QWidget *m_browserCard = nullptr;
    QPushButton *m_openBrowser = nullptr;
    QWidget *m_oauthWaiting = nullptr;
    QWidget *m_codeBlock = nullptr;
    QLabel *m_userCode = nullptr;
    QWidget *m_patCard = nullptr;
    QLineEdit *m_token = nullptr;
    QLineEdit *m_org = nullptr;
    bool m_azureCardShown = false; // the organisation is prefilled each time the card appears
    QToolButton *m_createToken = nullptr;
    QWidget *m_validating = nullptr;
    QWidget *m_authErrorRow = nullptr;
    QLabel *m_authError = nullptr;
    QLabel *m_cloneTitle = nullptr;
    ElidedLabel *m_cloneURL = nullptr;
    QLineEdit *m_clonePath = nullptr;
    QLabel *m_cloneTarget = nullptr;
    QWidget *m_cloneBusy = nullptr;
    ElidedLabel *m_cloneProgress = nullptr;
    QWidget *m_cloneErrorRow = nullptr;
    QLabel *m_cloneError = nullptr;
    QLabel *m_doneText = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
};

} // namespace orv
