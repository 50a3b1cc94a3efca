#pragma once
// The sheet that adds a GitHub or Azure DevOps account: the provider and the method
// (browser sign-in or a pasted token), the identities found on this machine as a hint
// for the token method, and the panel of the chosen provider and method with its own
// buttons. Everything it shows and changes is the explorer model's. GUI thread.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orv {

class RemoteExplorerViewModel;

class AddAccountSheet : public QDialog {
    Q_OBJECT
public:
    AddAccountSheet(RemoteExplorerViewModel &model, QWidget *parent = nullptr);

    // The token page of the chosen provider; the Azure DevOps one of the organisation
    // as typed ("_" when empty).
    QString tokenPageAddress() const;
    void openPATCreationPage();

    // What tests look at.
    QPushButton *providerButton(int index) const { return m_provider[index]; }
    QPushButton *methodButton(int index) const { return m_method[index]; }
    QWidget *hint() const { return m_hint; }
    QWidget *shownPanel() const;
    QWidget *githubPanel() const { return m_github; }
    QWidget *azurePanel() const { return m_azure; }
    QWidget *tokenPanel() const { return m_pat; }
    QWidget *githubIdle() const { return m_githubIdle; }
    QWidget *githubWaiting() const { return m_githubWaiting; }
    QLabel *githubCode() const { return m_githubCode; }
    QLabel *githubError() const { return m_githubError; }
    QLineEdit *patNameField() const { return m_patName; }
    QLineEdit *patOrgField() const { return m_patOrg; }
    QLineEdit *patTokenField() const { return m_patToken; }
    QPushButton *patConnectButton() const { return m_patConnect; }
    QLineEdit *azureOrgField() const { return m_azureOrg; }
    QLineEdit *azureTokenField() const { return m_azureToken; }
    QPushButton *azureOpenButton() const { return m_azureOpen; }
    QPushButton *azureConnectButton() const { return m_azureConnect; }
    QScrollArea *contentScroll() const { return m_scroll; }

private:
    QWidget *buildProviderPicker(QWidget *parent);
    QWidget *buildMethodPicker(QWidget *parent);
    QWidget *buildGitHubPanel(QWidget *parent);
    QWidget *buildAzurePanel(QWidget *parent);
    QWidget *buildTokenPanel(QWidget *parent);
    QPushButton *createTokenButton(QWidget *parent);
    QPushButton *connectButton(QWidget *parent);
    void refresh();
    void refreshHint();

    RemoteExplorerViewModel &m_model;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_provider[2] = {};
    QPushButton *m_method[2] = {};
    QLabel *m_browserSubtitle = nullptr;
    QWidget *m_hint = nullptr;
    QVBoxLayout *m_hintRows = nullptr;
    QWidget *m_panels = nullptr;

    QWidget *m_github = nullptr;
    QWidget *m_githubIdle = nullptr;
    QWidget *m_githubWaiting = nullptr;
    QWidget *m_githubCodeBlock = nullptr;
    QLabel *m_githubCode = nullptr;
    QWidget *m_githubErrorRow = nullptr;
    QLabel *m_githubError = nullptr;

    QWidget *m_azure = nullptr;
    QLineEdit *m_azureOrg = nullptr;
    QLineEdit *m_azureToken = nullptr;
    QPushButton *m_azureOpen = nullptr;
    QPushButton *m_azureConnect = nullptr;

    QWidget *m_pat = nullptr;
    QLineEdit *m_patName = nullptr;
    QLineEdit *m_patOrg = nullptr;
    QLineEdit *m_patToken = nullptr;
    QPushButton *m_patConnect = nullptr;
    QLabel *m_helpTitle = nullptr;
    QLabel *m_helpSteps = nullptr;
    QLabel *m_helpScopes = nullptr;
    QPushButton *m_helpLink = nullptr;
};

} // namespace orv
