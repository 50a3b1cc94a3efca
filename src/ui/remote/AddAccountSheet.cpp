#include "ui/remote/AddAccountSheet.h"

#include "git/remote/GitConfigScanner.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteHTTP.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitWidgets.h"
#include "ui/remote/RemoteExplorerLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

namespace {

QString webOrigin(const QUrl &url)
{
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

QLineEdit *sheetField(const QString &placeholder, bool secure, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(W::font(12));
    if (secure) {
        // Typed or pasted tokens are never shown.
        field->setEchoMode(QLineEdit::Password);
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    return field;
}

void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

AddAccountSheet::AddAccountSheet(RemoteExplorerViewModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(localized("Adicionar Conta"));
    setModal(true);
    setAutoFillBackground(true);
    W::fill(this, OrvTheme::bg());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    m_header = header;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 12);
    headerRow->addWidget(W::text(localized("Adicionar Conta"), 14, OrvTheme::textPrimary(), header, QFont::DemiBold));
    headerRow->addStretch();
    QToolButton *close = W::iconButton(u"xmark"_s, 10, OrvTheme::textSecondary(), localized("Fechar"), 20, header);
    close->setObjectName(u"closeSheet"_s);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    layout->addWidget(header);
    layout->addWidget(dividerLine(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 14, 20, 16);
    column->setSpacing(14);
    column->addWidget(buildProviderPicker(content));
    column->addWidget(buildMethodPicker(content));

    m_hint = new W::Pill(content);
    static_cast<W::Pill *>(m_hint)->setColors(OrvTheme::surface(), withAlpha(OrvTheme::border(), 0.3));
    static_cast<W::Pill *>(m_hint)->setRadius(6);
    auto *hintColumn = new QVBoxLayout(m_hint);
    hintColumn->setContentsMargins(8, 8, 8, 8);
    hintColumn->setSpacing(6);
    auto *hintHeader = new QWidget(m_hint);
    auto *hintHeaderRow = new QHBoxLayout(hintHeader);
    hintHeaderRow->setContentsMargins(0, 0, 0, 0);
    hintHeaderRow->setSpacing(4);
    hintHeaderRow->addWidget(W::symbol(u"sparkle"_s, 9, RemoteExplorerLogic::namedColor(u"yellow"_s), hintHeader));
    hintHeaderRow->addWidget(W::text(localized("Contas detectadas — clique para preencher:"), 10, OrvTheme::textSecondary(),
                                     hintHeader, QFont::Medium));
    hintHeaderRow->addStretch();
    hintColumn->addWidget(hintHeader);
    auto *hintRows = new QWidget(m_hint);
    m_hintRows = new QVBoxLayout(hintRows);
    m_hintRows->setContentsMargins(0, 0, 0, 0);
    m_hintRows->setSpacing(6);
    hintColumn->addWidget(hintRows);
    column->addWidget(m_hint);

    // One panel shows at a time; the hidden ones take no room (a stack would size itself
    // to the tallest).
    m_panels = new QWidget(content);
    auto *panels = new QVBoxLayout(m_panels);
    panels->setContentsMargins(0, 0, 0, 0);
    m_github = buildGitHubPanel(m_panels);
    m_azure = buildAzurePanel(m_panels);
    m_pat = buildTokenPanel(m_panels);
    for (QWidget *page : {m_github, m_azure, m_pat})
        panels->addWidget(page);
    column->addWidget(m_panels);
    column->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    RemoteAccountsModel &accounts = m_model.accounts();
    connect(&accounts, &RemoteAccountsModel::changed, this, &AddAccountSheet::refresh);
    refresh();
}

QWidget *AddAccountSheet::buildProviderPicker(QWidget *parent)
{
    auto *picker = new W::Pill(parent);
    picker->setColors(OrvTheme::surface());
    picker->setRadius(8);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);
    const QList<RemoteProviderType> providers = RemoteProvider::allCases();
    for (int index = 0; index < 2; ++index) {
        const RemoteProviderType provider = providers[index];
        m_provider[index] = new QPushButton(RemoteProvider::displayName(provider), picker);
        m_provider[index]->setCursor(Qt::PointingHandCursor);
        connect(m_provider[index], &QPushButton::clicked, this, [this, provider] {
            m_model.accounts().setNewAccountProvider(provider);
            m_model.accounts().cancelBrowserLogin();
        });
        row->addWidget(m_provider[index], 1);
    }
    return picker;
}

QWidget *AddAccountSheet::buildMethodPicker(QWidget *parent)
{
    auto *picker = new QWidget(parent);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const struct {
        AddAccountAuthMethod method;
        QString symbol;
        const char *title;
        const char *subtitle;
    } methods[] = {{AddAccountAuthMethod::browser, u"safari"_s, "Entrar pelo Navegador", "Autorizar via GitHub"},
                   {AddAccountAuthMethod::pat, u"key"_s, "Token (PAT)", "Colar manualmente"}};
    for (int index = 0; index < 2; ++index) {
        auto *button = new QPushButton(picker);
        button->setCursor(Qt::PointingHandCursor);
        auto *label = new QVBoxLayout(button);
        label->setContentsMargins(6, 10, 6, 10);
        label->setSpacing(4);
        QLabel *icon = W::symbol(methods[index].symbol, 16, OrvTheme::textSecondary(), button);
        icon->setObjectName(u"methodIcon"_s);
        label->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = W::text(localized(methods[index].title), 10, OrvTheme::textSecondary(), button, QFont::DemiBold);
        title->setObjectName(u"methodTitle"_s);
        label->addWidget(title, 0, Qt::AlignHCenter);
        QLabel *subtitle = W::text(localized(methods[index].subtitle), 8, withAlpha(OrvTheme::textSecondary(), 0.7), button);
        label->addWidget(subtitle, 0, Qt::AlignHCenter);
        if (index == 0)
            m_browserSubtitle = subtitle;
        for (QLabel *part : {icon, title, subtitle})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setMinimumHeight(label->sizeHint().height());
        const AddAccountAuthMethod method = methods[index].method;
        connect(button, &QPushButton::clicked, this, [this, method] {
            m_model.accounts().setAuthMethod(method);
            m_model.accounts().cancelBrowserLogin();
        });
        m_method[index] = button;
        row->addWidget(button, 1);
    }
    return picker;
}

QWidget *AddAccountSheet::buildGitHubPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *idle = new W::Pill(panel);
    idle->setColors(OrvTheme::surface());
    idle->setRadius(8);
    m_githubIdle = idle;
    auto *idleColumn = new QVBoxLayout(idle);
    idleColumn->setContentsMargins(14, 14, 14, 14);
    idleColumn->setSpacing(8);
    QLabel *explain = W::text(localized("O GitHub vai abrir no navegador para você autorizar o OrvaneTerm."), 11,
                              OrvTheme::textSecondary(), idle);
    explain->setAlignment(Qt::AlignCenter);
    explain->setWordWrap(true);
    idleColumn->addWidget(explain);
    QPushButton *open = RemoteStyle::symbolTextButton(u"safari"_s, localized("Abrir GitHub no Navegador"), 12, Qt::white, QFont::Medium, idle);
    open->setObjectName(u"openGitHub"_s);
    open->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accent(), Qt::white, 8, 10, 9));
    connect(open, &QPushButton::clicked, this, [this] { m_model.accounts().startGitHubBrowserLogin(); });
    idleColumn->addWidget(open);
    auto *scopes = new QWidget(idle);
    auto *scopesRow = new QHBoxLayout(scopes);
    scopesRow->setContentsMargins(0, 0, 0, 0);
    scopesRow->setSpacing(4);
    const QColor dim = withAlpha(OrvTheme::textSecondary(), 0.5);
    scopesRow->addStretch();
    scopesRow->addWidget(W::symbol(u"lock.shield"_s, 8, dim, scopes));
    scopesRow->addWidget(W::text(localized("Permissões: repo, read:org, read:user"), 9, dim, scopes));
    scopesRow->addStretch();
    idleColumn->addWidget(scopes);
    column->addWidget(idle);

    auto *waiting = new W::Pill(panel);
    waiting->setColors(OrvTheme::surface());
    waiting->setRadius(8);
    m_githubWaiting = waiting;
    auto *waitColumn = new QVBoxLayout(waiting);
    waitColumn->setContentsMargins(16, 16, 16, 16);
    waitColumn->setSpacing(10);
    waitColumn->addWidget(new MiniSpinner(waiting), 0, Qt::AlignHCenter);
    waitColumn->addWidget(W::text(localized("Aguardando autorização no navegador..."), 11, OrvTheme::textSecondary(), waiting),
                          0, Qt::AlignHCenter);
    m_githubCodeBlock = new QWidget(waiting);
    auto *codeColumn = new QVBoxLayout(m_githubCodeBlock);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(4);
    codeColumn->addWidget(W::text(localized("Cole este código no GitHub:"), 10, OrvTheme::textSecondary(), m_githubCodeBlock),
                          0, Qt::AlignHCenter);
    m_githubCode = W::text(QString(), 22, OrvTheme::accent(), m_githubCodeBlock, QFont::Bold, true);
    m_githubCode->setStyleSheet(u"QLabel { background: %1; border: 1px solid %2; border-radius: 8px; padding: 8px 20px; }"_s.arg(
        RemoteStyle::css(withAlpha(OrvTheme::accent(), 0.08)), RemoteStyle::css(withAlpha(OrvTheme::accent(), 0.3))));
    codeColumn->addWidget(m_githubCode, 0, Qt::AlignHCenter);
    codeColumn->addWidget(W::text(localized("Copiado para o clipboard automaticamente"), 9,
                                  withAlpha(OrvTheme::textSecondary(), 0.6), m_githubCodeBlock),
                          0, Qt::AlignHCenter);
    waitColumn->addWidget(m_githubCodeBlock);
    auto *cancel = new QPushButton(localized("Cancelar"), waiting);
    cancel->setObjectName(u"cancelGitHub"_s);
    cancel->setFlat(true);
    cancel->setFont(W::font(11));
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.accounts().cancelBrowserLogin(); });
    waitColumn->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addWidget(waiting);

    m_githubErrorRow = new QWidget(panel);
    auto *errorRow = new QHBoxLayout(m_githubErrorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(4);
    errorRow->addWidget(W::symbol(u"exclamationmark.triangle.fill"_s, 10, OrvTheme::red(), m_githubErrorRow));
    m_githubError = W::text(QString(), 10, OrvTheme::red(), m_githubErrorRow);
    m_githubError->setWordWrap(true);
    errorRow->addWidget(m_githubError, 1);
    column->addWidget(m_githubErrorRow);
    column->addStretch();
    return panel;
}

QPushButton *AddAccountSheet::createTokenButton(QWidget *parent)
{
    QPushButton *button =
        RemoteStyle::symbolTextButton(u"arrow.up.right.square"_s, localized("Criar token"), 10, Qt::white, QFont::Medium, parent);
    button->setObjectName(u"createToken"_s);
    button->setStyleSheet(RemoteStyle::filledButton(OrvTheme::accent(), Qt::white, 6, 8, 5));
    button->setToolTip(localized("Abrir página de criação de token no navegador"));
    connect(button, &QPushButton::clicked, this, &AddAccountSheet::openPATCreationPage);
    return button;
}

QPushButton *AddAccountSheet::connectButton(QWidget *parent)
{
    auto *button = new QPushButton(localized("Conectar"), parent);
    button->setObjectName(u"connect"_s);
    button->setDefault(false);
    button->setAutoDefault(false);
    auto *spinner = new MiniSpinner(button);
    spinner->setObjectName(u"connectSpinner"_s);
    spinner->hide();
    // A failed check leaves the sheet open with the values kept; success closes it.
    connect(button, &QPushButton::clicked, this, [this] { m_model.accounts().addAccountWithToken(); });
    return button;
}

QWidget *AddAccountSheet::buildAzurePanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_azureOrg = sheetField(localized("Organização Azure DevOps"), false, panel);
    connect(m_azureOrg, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.accounts().setNewAccountOrg(text); });
    column->addWidget(m_azureOrg);

    auto *box = new W::Pill(panel);
    box->setColors(OrvTheme::surface());
    box->setRadius(8);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 14, 14, 14);
    boxColumn->setSpacing(8);
    QLabel *explain = W::text(localized("O Azure DevOps vai abrir no navegador para você criar um Personal Access Token."),
                              11, OrvTheme::textSecondary(), box);
    explain->setWordWrap(true);
    explain->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(explain);
    m_azureOpen = RemoteStyle::symbolTextButton(u"safari"_s, localized("Abrir Azure DevOps no Navegador"), 12, Qt::white, QFont::Medium, box);
    m_azureOpen->setStyleSheet(RemoteStyle::filledButton(RemoteExplorerLogic::namedColor(u"blue"_s), Qt::white, 8, 10, 9));
    connect(m_azureOpen, &QPushButton::clicked, this, [this] { m_model.accounts().openAzurePATCreationPage(); });
    boxColumn->addWidget(m_azureOpen);
    column->addWidget(box);

    auto *tokenBlock = new QWidget(panel);
    auto *tokenColumn = new QVBoxLayout(tokenBlock);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenColumn->setSpacing(6);
    tokenColumn->addWidget(W::text(localized("Depois de criar, cole o token aqui:"), 10, OrvTheme::textSecondary(), tokenBlock,
                                   QFont::Medium));
    auto *tokenRowHolder = new QWidget(tokenBlock);
    auto *tokenRow = new QHBoxLayout(tokenRowHolder);
    tokenRow->setContentsMargins(0, 0, 0, 0);
    tokenRow->setSpacing(6);
    m_azureToken = sheetField(localized("Colar Personal Access Token"), true, tokenRowHolder);
    connect(m_azureToken, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.accounts().setNewAccountToken(text); });
    tokenRow->addWidget(m_azureToken, 1);
    tokenRow->addWidget(createTokenButton(tokenRowHolder));
    tokenColumn->addWidget(tokenRowHolder);
    column->addWidget(tokenBlock);

    auto *connectRow = new QHBoxLayout;
    connectRow->addStretch();
    m_azureConnect = connectButton(panel);
    connectRow->addWidget(m_azureConnect);
    column->addLayout(connectRow);
    column->addStretch();
    return panel;
}

QWidget *AddAccountSheet::buildTokenPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_patName = sheetField(localized("Nome da conta (opcional)"), false, panel);
    connect(m_patName, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.accounts().setNewAccountName(text); });
    column->addWidget(m_patName);
    m_patOrg = sheetField(localized("Organização (obrigatório)"), false, panel);
    connect(m_patOrg, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.accounts().setNewAccountOrg(text); });
    column->addWidget(m_patOrg);

    auto *tokenRowHolder = new QWidget(panel);
    auto *tokenRow = new QHBoxLayout(tokenRowHolder);
    tokenRow->setContentsMargins(0, 0, 0, 0);
    tokenRow->setSpacing(6);
    m_patToken = sheetField(localized("Personal Access Token"), true, tokenRowHolder);
    connect(m_patToken, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.accounts().setNewAccountToken(text); });
    tokenRow->addWidget(m_patToken, 1);
    tokenRow->addWidget(createTokenButton(tokenRowHolder));
    column->addWidget(tokenRowHolder);

    auto *help = new W::Pill(panel);
    help->setColors(OrvTheme::surface());
    help->setRadius(6);
    auto *helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(8, 8, 8, 8);
    helpColumn->setSpacing(4);
    m_helpTitle = W::text(QString(), 10, OrvTheme::textSecondary(), help, QFont::DemiBold);
    m_helpSteps = W::text(QString(), 9, OrvTheme::textSecondary(), help);
    m_helpSteps->setWordWrap(true);
    m_helpScopes = W::text(QString(), 9, OrvTheme::textSecondary(), help);
    helpColumn->addWidget(m_helpTitle);
    helpColumn->addWidget(m_helpSteps);
    helpColumn->addWidget(m_helpScopes);
    helpColumn->addSpacing(2);
    m_helpLink = RemoteStyle::symbolTextButton(u"arrow.up.right.square"_s, QString(), 9, OrvTheme::accent(), QFont::Normal, help);
    m_helpLink->setObjectName(u"helpLink"_s);
    m_helpLink->setFlat(true);
    m_helpLink->setStyleSheet(u"QPushButton { color: %1; border: none; text-align: left; padding: 0; }"_s.arg(
        RemoteStyle::css(OrvTheme::accent())));
    connect(m_helpLink, &QPushButton::clicked, this, &AddAccountSheet::openPATCreationPage);
    helpColumn->addWidget(m_helpLink, 0, Qt::AlignLeft);
    column->addWidget(help);

    auto *connectRow = new QHBoxLayout;
    connectRow->addStretch();
    m_patConnect = connectButton(panel);
    connectRow->addWidget(m_patConnect);
    column->addLayout(connectRow);
    column->addStretch();
    return panel;
}

QString AddAccountSheet::tokenPageAddress() const
{
    const RemoteAccountsModel &accounts = m_model.accounts();
    if (accounts.newAccountProvider() != RemoteProviderType::azureDevOps)
        return RemoteExplorerLogic::githubTokenPage(webOrigin(RemoteHosts::githubWeb()));
    return RemoteExplorerLogic::azureTokenPage(webOrigin(RemoteHosts::azureDevOps()), accounts.newAccountOrg());
}

void AddAccountSheet::openPATCreationPage()
{
    // An organisation that makes no web address opens nothing.
    const std::optional<QUrl> url = RemoteExplorerLogic::webAddress(tokenPageAddress());
    if (url && m_model.services().openUrl)
        m_model.services().openUrl(*url);
}

QWidget *AddAccountSheet::shownPanel() const
{
    for (QWidget *page : {m_github, m_azure, m_pat})
        if (!page->isHidden())
            return page;
    return nullptr;
}

void AddAccountSheet::refresh()
{
    const RemoteAccountsModel &accounts = m_model.accounts();
    const RemoteProviderType provider = accounts.newAccountProvider();
    const bool azure = provider == RemoteProviderType::azureDevOps;
    const AddAccountAuthMethod method = accounts.authMethod();


    const QList<RemoteProviderType> providers = RemoteProvider::allCases();
    for (int index = 0; index < 2; ++index) {
        const bool selected = providers[index] == provider;
        m_provider[index]->setFont(W::font(12, selected ? QFont::DemiBold : QFont::Normal));
        m_provider[index]->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 6px; padding: 7px; }"_s.arg(
            RemoteStyle::css(selected ? QColor(Qt::white) : OrvTheme::textSecondary()),
            selected ? RemoteStyle::css(OrvTheme::accent()) : u"transparent"_s));
    }
    const AddAccountAuthMethod methods[] = {AddAccountAuthMethod::browser, AddAccountAuthMethod::pat};
    const QString symbols[] = {u"safari"_s, u"key"_s};
    for (int index = 0; index < 2; ++index) {
        const bool selected = methods[index] == method;
        m_method[index]->setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
            RemoteStyle::css(selected ? withAlpha(OrvTheme::accent(), 0.08) : OrvTheme::surface()),
            RemoteStyle::css(selected ? withAlpha(OrvTheme::accent(), 0.4) : withAlpha(OrvTheme::border(), 0.3))));
        W::setSymbol(m_method[index]->findChild<QLabel *>(u"methodIcon"_s), symbols[index], 16,
                     selected ? OrvTheme::accent() : OrvTheme::textSecondary());
        W::setLabelColor(m_method[index]->findChild<QLabel *>(u"methodTitle"_s),
                         selected ? OrvTheme::textPrimary() : OrvTheme::textSecondary());
    }
    m_browserSubtitle->setText(azure ? localized("Criar token no Azure") : localized("Autorizar via GitHub"));

    QWidget *panel = method == AddAccountAuthMethod::pat ? m_pat : (azure ? m_azure : m_github);
    for (QWidget *page : {m_github, m_azure, m_pat})
        page->setVisible(page == panel);

    // GitHub browser sign-in.
    const bool waiting = accounts.isWaitingForOAuth();
    m_githubIdle->setVisible(!waiting);
    m_githubWaiting->setVisible(waiting);
    m_githubCodeBlock->setVisible(accounts.oauthUserCode().has_value());
    m_githubCode->setText(accounts.oauthUserCode().value_or(QString()));
    m_githubErrorRow->setVisible(accounts.oauthError().has_value());
    m_githubError->setText(accounts.oauthError().value_or(QString()));

    // The fields follow the model: a closed or reset form shows empty here too.
    setFieldText(m_azureOrg, accounts.newAccountOrg());
    setFieldText(m_patOrg, accounts.newAccountOrg());
    setFieldText(m_patName, accounts.newAccountName());
    setFieldText(m_azureToken, accounts.newAccountToken());
    setFieldText(m_patToken, accounts.newAccountToken());
    m_patOrg->setVisible(azure);

    const bool authenticating = accounts.isAuthenticating();
    m_azureOpen->setEnabled(!accounts.newAccountOrg().isEmpty());
    m_azureConnect->setEnabled(!accounts.newAccountToken().isEmpty() && !accounts.newAccountOrg().isEmpty() && !authenticating);
    m_patConnect->setEnabled(!accounts.newAccountToken().isEmpty() && !authenticating);
    for (QPushButton *button : {m_azureConnect, m_patConnect}) {
        button->setText(authenticating ? QString() : localized("Conectar"));
        button->setMinimumWidth(84);
        auto *spinner = button->findChild<QWidget *>(u"connectSpinner"_s);
        spinner->setVisible(authenticating);
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
    }

    if (azure) {
        m_helpTitle->setText(localized("Como criar um token Azure DevOps:"));
        m_helpSteps->setText(localized("User Settings → Personal Access Tokens → New Token"));
        m_helpScopes->setText(localized("Scopes: Code (Read), Work Items (Read)"));
        m_helpLink->setText(localized("Criar token no Azure DevOps"));
    } else {
        m_helpTitle->setText(localized("Como criar um token GitHub:"));
        m_helpSteps->setText(localized("Settings → Developer Settings → Personal Access Tokens → Fine-grained tokens"));
        m_helpScopes->setText(localized("Permissões: repo, read:org, read:user"));
        m_helpLink->setText(localized("Criar token no GitHub"));
    }
    refreshHint();

    // 440 wide, 380 high (420 while the browser sign-in waits), taller when the shown
    // panel needs it: a button cut by the edge is not one to find by scrolling. The
    // screen bounds it; beyond that the content scrolls.
    int height = accounts.isWaitingForOAuth() ? 420 : 380;
    // Wrapped texts: their height at the sheet's width, not at the narrower one a plain
    // size hint assumes.
    QLayout *content = m_scroll->widget()->layout();
    content->activate();
    const int contentHeight =
        content->hasHeightForWidth() ? content->totalHeightForWidth(440) : content->totalSizeHint().height();
    const int needed = m_header->sizeHint().height() + 1 + contentHeight;
    height = std::max(height, needed);
    if (const QScreen *shown = screen())
        height = std::min(height, std::max(380, shown->availableGeometry().height() - 80));
    setFixedSize(440, height);
}

void AddAccountSheet::refreshHint()
{
    const RemoteAccountsModel &accounts = m_model.accounts();
    QList<DetectedGitAccount> relevant;
    for (const DetectedGitAccount &detected : accounts.detectedAccounts()) {
        // Identities that carry a token are imported from the explorer, not hinted here.
        if (detected.provider == accounts.newAccountProvider() && (!detected.token || detected.token->isEmpty()))
            relevant.append(detected);
    }
    const bool shown = accounts.authMethod() == AddAccountAuthMethod::pat && !relevant.isEmpty() &&
                       accounts.newAccountName().isEmpty();
    m_hint->setVisible(shown);
    RemoteStyle::clearLayoutLater(m_hintRows);
    if (!shown)
        return;
    for (const DetectedGitAccount &detected : relevant) {
        auto *entry = new QPushButton(m_hint);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 5px; }"_s.arg(RemoteStyle::css(OrvTheme::bg())));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(8, 5, 8, 5);
        row->setSpacing(6);
        row->addWidget(W::text(detected.username, 11, OrvTheme::accent(), entry, QFont::Medium));
        if (detected.email)
            row->addWidget(W::text(u"("_s + *detected.email + u")"_s, 9, OrvTheme::textSecondary(), entry));
        if (detected.organization)
            row->addWidget(W::text(u"org: "_s + *detected.organization, 9, OrvTheme::textSecondary(), entry));
        row->addStretch();
        row->addWidget(W::symbol(u"arrow.right.circle"_s, 10, withAlpha(OrvTheme::textSecondary(), 0.5), entry));
        for (QObject *child : entry->children()) {
            if (auto *widget = qobject_cast<QWidget *>(child))
                widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        entry->setMinimumHeight(row->sizeHint().height());
        connect(entry, &QPushButton::clicked, this, [this, detected] {
            RemoteAccountsModel &model = m_model.accounts();
            if (detected.organization)
                model.setNewAccountOrg(*detected.organization);
            model.setNewAccountName(detected.username);
        });
        m_hintRows->addWidget(entry);
    }
}

} // namespace orv

#include "moc_AddAccountSheet.cpp"
