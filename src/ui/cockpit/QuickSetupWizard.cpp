/*
 * Draws a four-step dialog that takes a pasted repository address through sign-in and clone to a
 * closing page. The widgets hold no state of their own worth keeping: edits and clicks go to
 * QuickSetupWizardModel, its changed signal runs refresh(), and refresh() copies the model back
 * into the widgets of all four pages, shown or not. For that reason the constructor must build
 * every page before the first refresh(). Every way of closing the dialog ends in done(), which
 * cancels what the model still has running.
 */
#include "ui/cockpit/QuickSetupWizard.h"

#include "files/OrvFilePickerRequest.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteHTTP.h"
#include "platform/LocalizedStrings.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/cockpit/QuickSetupWizardModel.h"
#include "ui/git/GitWidgets.h"
#include "files/FilePicking.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace W = GitWidgets;

namespace {

// Pointers to UTF-16 literals keep the table constexpr; refresh() turns them into QString when it
// draws the indicator.
struct StepInfo {
    const char16_t *title;
    const char16_t *symbol;
};
// The order is a contract: refresh() uses the model's step number as index into this table and
// into the page stack, so entries, pages and step values must stay aligned, from 0 for the address
// to 3 for the last page.
constexpr StepInfo kSteps[] = {{u"Colar URL", u"link"},
                               {u"Autenticar", u"person.badge.key"},
                               {u"Clonar", u"arrow.down.circle"},
                               {u"Pronto", u"checkmark.circle"}};

// The host names come from RemoteHosts, the same source the address parser compares with, so the
// samples stay recognisable if a host changes. The first one also serves as the address field's
// placeholder.
QStringList examples()
{
    const QString github = RemoteHosts::githubHostName();
    const QString azure = RemoteHosts::azureHostName();
    return {u"https://"_s + github + u"/user/repo.git"_s, u"git@"_s + github + u":org/repo.git"_s,
            u"https://"_s + azure + u"/org/project/_git/repo"_s};
}

// For texts that may be longer than the fixed-width dialog: the label breaks into lines instead of
// asking for more width.
QLabel *wrapped(const QString &text, qreal points, const QColor &color, QWidget *parent)
{
    QLabel *label = W::text(text, points, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the header, indicator, pages and footer, then connects the model, then looks at the
// clipboard. The order matters: setRawURL() and tryParse() can make the model report a change, and
// refresh() touches widgets from every page. The files pointer may be null; choosing a folder then
// does nothing.
QuickSetupWizard::QuickSetupWizard(RemoteExplorerViewModel &explorer, FilePicking *files, QWidget *parent)
    : QDialog(parent), m_model(new QuickSetupWizardModel(explorer, this)), m_files(files)
{
    setObjectName(u"setupWizard"_s);
    setWindowTitle(u"Setup Rápido"_s);
    setFixedSize(560, 520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(20, 14, 20, 14);
    top->addWidget(W::symbol(u"wand.and.stars"_s, 18, OrvTheme::accent(), header));
    auto *titles = new QVBoxLayout;
    titles->addWidget(W::text(u"Setup Rápido"_s, 15, OrvTheme::textPrimary(), header, QFont::Bold));
    titles->addWidget(W::text(u"Cole uma URL de repositório e configure tudo automaticamente"_s, 11,
                              OrvTheme::textSecondary(), header));
    top->addLayout(titles, 1);
    auto *close = W::iconButton(u"xmark"_s, 12, OrvTheme::textSecondary(), u"Fechar"_s, 24, header);
    // reject() passes through done(), so the close button also stops a pending sign-in or a
    // running clone.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    top->addWidget(close);
    column->addWidget(header);

    m_indicatorRow = new QWidget(this);
    // The row starts empty but needs its layout now: refresh() fetches it, casts it to QHBoxLayout
    // and fills it anew on each pass.
    new QHBoxLayout(m_indicatorRow);
    m_indicatorRow->layout()->setContentsMargins(20, 10, 20, 10);
    column->addWidget(m_indicatorRow);
    column->addWidget(W::divider(Qt::Horizontal, this));

    m_steps = new QStackedWidget(this);
    // The order of these calls sets the page indexes 0 to 3, which refresh() selects with the
    // model's step number. A page added in between would shift the later ones.
    m_steps->addWidget(buildAddressStep());
    m_steps->addWidget(buildAuthStep());
    m_steps->addWidget(buildCloneStep());
    m_steps->addWidget(buildDoneStep());
    column->addWidget(m_steps, 1);
    column->addWidget(W::divider(Qt::Horizontal, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 10);
    m_back = new QPushButton(symbolIcon(u"chevron.left"_s, OrvTheme::textPrimary()), u"Voltar"_s, this);
    m_back->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Return in
    // a text field could press Back.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, m_model, &QuickSetupWizardModel::goBack);
    footer->addWidget(m_back);
    footer->addStretch(1);
    m_next = new QPushButton(this);
    m_next->setObjectName(u"setupWizardNext"_s);
    // Return in the address field only reads the address; it does not move on.
    m_next->setAutoDefault(false);
    // The button does not switch pages itself. The model decides whether and where to move, and
    // the page follows in refresh().
    connect(m_next, &QPushButton::clicked, m_model, &QuickSetupWizardModel::goNext);
    footer->addWidget(m_next);
    column->addLayout(footer);

    // From here on each change in the model redraws the dialog, so all widgets used by refresh()
    // must exist before this line.
    connect(m_model, &QuickSetupWizardModel::changed, this, &QuickSetupWizard::refresh);
    connect(m_model, &QuickSetupWizardModel::closeRequested, this, &QDialog::accept);

    // An address on the clipboard that names one of the two services fills the field.
    const QString clip = QGuiApplication::clipboard()->text();
    // A cheap test that merely looks for a host name anywhere in the text. Whether it is a usable
    // address is left to tryParse(), which reads what setRawURL() has just stored, so the two
    // calls keep this order.
    if (!clip.isEmpty() && (clip.contains(RemoteHosts::githubHostName()) || clip.contains(RemoteHosts::azureHostName()))) {
        m_model->setRawURL(clip);
        m_model->tryParse();
    }
    // Needed even when the clipboard gave nothing: until this first pass, the indicator is empty,
    // the Next button has no label and the optional blocks have not been hidden.
    refresh();
}

QuickSetupWizard::~QuickSetupWizard() = default;

// Builds the address page: field, paste button, error line, preview of the parsed address and
// clickable samples. The error line and the preview are created here but get their visibility, and
// the preview its content, from refresh().
QWidget *QuickSetupWizard::buildAddressStep()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(16);
    column->addWidget(W::text(u"Cole a URL do repositório"_s, 13, OrvTheme::textPrimary(), page, QFont::DemiBold));
    column->addWidget(W::text(u"HTTP, HTTPS ou SSH \u2014 detectamos o provedor automaticamente"_s, 11,
                              OrvTheme::textSecondary(), page));
    auto *box = new W::Pill(page);
    box->setRadius(8);
    box->setColors(OrvTheme::surface(), OrvTheme::border(), 1);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    m_address = new QLineEdit(box);
    m_address->setFrame(false);
    m_address->setPlaceholderText(examples().first());
    m_address->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // textEdited fires for the user's typing, not for setText(). When refresh() writes the model's
    // text back into the field, the model is therefore not called again, and no loop arises.
    connect(m_address, &QLineEdit::textEdited, m_model, &QuickSetupWizardModel::setRawURL);
    connect(m_address, &QLineEdit::returnPressed, m_model, &QuickSetupWizardModel::tryParse);
    row->addWidget(m_address, 1);
    auto *paste = W::iconButton(u"doc.on.clipboard"_s, 11, OrvTheme::textSecondary(), u"Colar do clipboard"_s, 22, box);
    connect(paste, &QToolButton::clicked, this, [this] {
        const QString clip = QGuiApplication::clipboard()->text();
        // An empty clipboard, or one without text, leaves what is already in the field.
        if (clip.isEmpty())
            return;
        // The field is not set here; it takes the new text from the model in refresh().
        m_model->setRawURL(clip);
        m_model->tryParse();
    });
    row->addWidget(paste);
    column->addWidget(box);
    m_parseError = W::text(u"URL não reconhecida. Use URLs do GitHub ou Azure DevOps."_s, 11, OrvTheme::orange(), page);
    column->addWidget(m_parseError);
    // What the address names: provider tile, repository, provider badge and project.
    m_preview = new QWidget(page);
    m_preview->setObjectName(u"setupWizardPreview"_s);
    // Lets the widget paint the background and border from its style sheet. The sheet selects by
    // object name so that the border does not spread to the labels inside.
    m_preview->setAttribute(Qt::WA_StyledBackground);
    m_preview->setStyleSheet(u"#setupWizardPreview { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        withAlpha(OrvTheme::green(), 0.05).name(QColor::HexArgb),
        withAlpha(OrvTheme::green(), 0.2).name(QColor::HexArgb)));
    auto *previewRow = new QHBoxLayout(m_preview);
    previewRow->setContentsMargins(10, 10, 10, 10);
    previewRow->setSpacing(10);
    m_previewTile = W::symbol(u"triangle.fill"_s, 18, OrvTheme::textPrimary(), m_preview);
    m_previewTile->setFixedSize(36, 36);
    m_previewTile->setAlignment(Qt::AlignCenter);
    previewRow->addWidget(m_previewTile);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_previewName = W::text(QString(), 13, OrvTheme::textPrimary(), m_preview, QFont::DemiBold);
    // QLabel guesses by default whether its text is rich text. These names come from the pasted
    // address, so plain text is forced and any markup in them shows as typed characters.
    m_previewName->setTextFormat(Qt::PlainText);
    names->addWidget(m_previewName);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    m_previewBadge = W::text(QString(), 9, OrvTheme::textPrimary(), m_preview, QFont::Medium);
    m_previewProject = W::text(QString(), 9, OrvTheme::textSecondary(), m_preview);
    m_previewProject->setTextFormat(Qt::PlainText);
    badges->addWidget(m_previewBadge);
    badges->addWidget(m_previewProject);
    badges->addStretch(1);
    names->addLayout(badges);
    previewRow->addLayout(names, 1);
    previewRow->addWidget(W::symbol(u"checkmark.circle.fill"_s, 16, OrvTheme::green(), m_preview));
    column->addWidget(m_preview);
    auto *examplesBox = new QWidget(page);
    auto *ex = new QVBoxLayout(examplesBox);
    ex->setSpacing(6);
    ex->addWidget(W::text(u"Exemplos de URLs suportadas:"_s, 10, OrvTheme::textSecondary(), examplesBox, QFont::Medium));
    for (const QString &example : examples()) {
        auto *b = W::textButton(u"doc.on.doc"_s, example, 10, OrvTheme::textSecondary(), examplesBox);
        b->setFont(W::font(10, QFont::Normal, true));
        // The sample goes to the model and to the field directly. setText() does not emit
        // textEdited, so the model has to be told separately; unlike the paste button, this
        // handler makes no tryParse() call.
        connect(b, &QToolButton::clicked, m_model, [this, example] {
            m_model->setRawURL(example);
            m_address->setText(example);
        });
        ex->addWidget(b);
    }
    column->addWidget(examplesBox);
    column->addStretch(1);
    return page;
}

// Builds both faces of the sign-in page: a note for an account that exists already, and the
// sign-in block with a browser card and a token card. All are created once; refresh() shows the
// note or the block, and within the block the card for the provider and chosen method.
QWidget *QuickSetupWizard::buildAuthStep()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    m_existing = new QWidget(page);
    auto *ex = new QVBoxLayout(m_existing);
    ex->setContentsMargins(0, 0, 0, 0);
    auto *exTitle = new QHBoxLayout;
    exTitle->addWidget(W::symbol(u"checkmark.shield.fill"_s, 16, OrvTheme::green(), m_existing));
    exTitle->addWidget(W::text(u"Conta já configurada!"_s, 13, OrvTheme::textPrimary(), m_existing, QFont::DemiBold));
    exTitle->addStretch(1);
    ex->addLayout(exTitle);
    m_existingText = W::text(QString(), 11, OrvTheme::textSecondary(), m_existing);
    ex->addWidget(m_existingText);
    ex->addWidget(wrapped(u"Você já tem uma conta configurada para este provedor. Podemos pular direto para o clone."_s, 11,
                          OrvTheme::textSecondary(), m_existing));
    column->addWidget(m_existing);

    m_signIn = new QWidget(page);
    auto *sign = new QVBoxLayout(m_signIn);
    sign->setContentsMargins(0, 0, 0, 0);
    sign->setSpacing(10);
    sign->addWidget(W::text(u"Autenticação necessária"_s, 13, OrvTheme::textPrimary(), m_signIn, QFont::DemiBold));
    m_authIntro = wrapped(QString(), 11, OrvTheme::textSecondary(), m_signIn);
    sign->addWidget(m_authIntro);
    m_methodRow = new QWidget(m_signIn);
    auto *methods = new QHBoxLayout(m_methodRow);
    methods->setContentsMargins(0, 0, 0, 0);
    methods->addWidget(W::text(u"Método"_s, 11, OrvTheme::textSecondary(), m_methodRow));
    m_browserMethod = new QPushButton(QuickSetupWizardModel::title(QuickSetupWizardModel::AuthMethod::deviceOAuth), m_methodRow);
    m_patMethod = new QPushButton(QuickSetupWizardModel::title(QuickSetupWizardModel::AuthMethod::pat), m_methodRow);
    // No button group keeps these two exclusive. A click only tells the model which method is
    // wanted, and refresh() then sets both check marks from authMethod().
    for (QPushButton *b : {m_browserMethod, m_patMethod}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        methods->addWidget(b, 1);
    }
    connect(m_browserMethod, &QPushButton::clicked, m_model,
            [this] { m_model->setAuthMethod(QuickSetupWizardModel::AuthMethod::deviceOAuth); });
    connect(m_patMethod, &QPushButton::clicked, m_model, [this] { m_model->setAuthMethod(QuickSetupWizardModel::AuthMethod::pat); });
    sign->addWidget(m_methodRow);

    m_browserCard = new QWidget(m_signIn);
    m_browserCard->setObjectName(u"setupWizardBrowserCard"_s);
    m_browserCard->setAttribute(Qt::WA_StyledBackground);
    m_browserCard->setStyleSheet(u"#setupWizardBrowserCard { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        OrvTheme::surface().name(QColor::HexArgb), withAlpha(OrvTheme::border(), 0.3).name(QColor::HexArgb)));
    auto *browser = new QVBoxLayout(m_browserCard);
    browser->setContentsMargins(12, 12, 12, 12);
    browser->setSpacing(10);
    auto *browserTitle = new QHBoxLayout;
    browserTitle->setSpacing(8);
    browserTitle->addWidget(W::symbol(u"safari"_s, 16, OrvTheme::accent(), m_browserCard));
    auto *browserTexts = new QVBoxLayout;
    browserTexts->setSpacing(2);
    browserTexts->addWidget(W::text(u"Login via GitHub"_s, 12, OrvTheme::textPrimary(), m_browserCard, QFont::DemiBold));
    browserTexts->addWidget(
        W::text(u"Abre o navegador para autorizar o OrvaneTerm"_s, 10, OrvTheme::textSecondary(), m_browserCard));
    browserTitle->addLayout(browserTexts, 1);
    browser->addLayout(browserTitle);
    m_openBrowser = new QPushButton(symbolIcon(u"arrow.up.right.square"_s, Qt::white), u"Abrir GitHub no Navegador"_s,
                                    m_browserCard);
    m_openBrowser->setObjectName(u"setupWizardOpenBrowser"_s);
    m_openBrowser->setAutoDefault(false);
    m_openBrowser->setCursor(Qt::PointingHandCursor);
    m_openBrowser->setFont(W::font(12, QFont::Medium));
    m_openBrowser->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 6px; padding: 8px; }"_s.arg(
        OrvTheme::accent().name(QColor::HexArgb)));
    // The click only starts the sign-in. The button is swapped for the waiting block when the
    // model reports isWaitingOAuth().
    connect(m_openBrowser, &QPushButton::clicked, m_model, &QuickSetupWizardModel::startDeviceOAuth);
    browser->addWidget(m_openBrowser);
    // While the browser sign-in waits: a spinner, the waiting line and, once it came,
    // the code the user types on the page (it is on the clipboard already).
    m_oauthWaiting = new QWidget(m_browserCard);
    m_oauthWaiting->setObjectName(u"setupWizardOAuthWaiting"_s);
    auto *waiting = new QVBoxLayout(m_oauthWaiting);
    waiting->setContentsMargins(12, 12, 12, 12);
    waiting->setSpacing(10);
    waiting->addWidget(new MiniSpinner(m_oauthWaiting), 0, Qt::AlignHCenter);
    waiting->addWidget(W::text(u"Aguardando autorização no navegador..."_s, 11, OrvTheme::textSecondary(), m_oauthWaiting),
                       0, Qt::AlignHCenter);
    // A block of its own, because the wait can begin before the code is there: refresh() shows the
    // spinner for the whole wait, but this part just while oauthUserCode() has a value.
    m_codeBlock = new QWidget(m_oauthWaiting);
    auto *code = new QVBoxLayout(m_codeBlock);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(4);
    code->addWidget(W::text(u"Código de verificação:"_s, 10, OrvTheme::textSecondary(), m_codeBlock), 0, Qt::AlignHCenter);
    m_userCode = W::text(QString(), 20, OrvTheme::accent(), m_codeBlock, QFont::Bold, true);
    m_userCode->setObjectName(u"setupWizardUserCode"_s);
    m_userCode->setTextFormat(Qt::PlainText);
    // The code can be selected by mouse, so the user can copy it again if something else has
    // replaced it on the clipboard.
    m_userCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_userCode->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 8px 16px; }"_s.arg(
        withAlpha(OrvTheme::accent(), 0.1).name(QColor::HexArgb)));
    code->addWidget(m_userCode, 0, Qt::AlignHCenter);
    code->addWidget(W::text(u"Código copiado para o clipboard"_s, 9, withAlpha(OrvTheme::textSecondary(), 0.7), m_codeBlock),
                    0, Qt::AlignHCenter);
    waiting->addWidget(m_codeBlock);
    browser->addWidget(m_oauthWaiting);
    auto *scopes = new QHBoxLayout;
    scopes->setSpacing(4);
    const QColor dim = withAlpha(OrvTheme::textSecondary(), 0.6);
    scopes->addWidget(W::symbol(u"lock.shield"_s, 8, dim, m_browserCard));
    // The same three scopes are asked for in the query of the token page below; a change to one
    // list belongs in the other as well.
    scopes->addWidget(W::text(u"Permissões: repo, read:org, read:user"_s, 9, dim, m_browserCard));
    scopes->addStretch(1);
    browser->addLayout(scopes);
    sign->addWidget(m_browserCard);

    m_patCard = new QWidget(m_signIn);
    m_patCard->setObjectName(u"setupWizardPatCard"_s);
    m_patCard->setAttribute(Qt::WA_StyledBackground);
    m_patCard->setStyleSheet(u"#setupWizardPatCard { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        OrvTheme::surface().name(QColor::HexArgb), withAlpha(OrvTheme::border(), 0.3).name(QColor::HexArgb)));
    auto *pat = new QVBoxLayout(m_patCard);
    pat->setContentsMargins(12, 12, 12, 12);
    pat->setSpacing(8);
    m_token = new QLineEdit(m_patCard);
    // The characters are masked on screen, but text() still returns the real token, which is what
    // refresh() compares with the model's patInput().
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(u"Personal Access Token"_s);
    connect(m_token, &QLineEdit::textEdited, m_model, &QuickSetupWizardModel::setPatInput);
    pat->addWidget(m_token);
    // Azure DevOps only; refresh() hides it for GitHub and fills it from the parsed address when
    // the Azure card comes up.
    m_org = new QLineEdit(m_patCard);
    m_org->setPlaceholderText(u"Organização"_s);
    connect(m_org, &QLineEdit::textEdited, m_model, &QuickSetupWizardModel::setAzureOrgInput);
    pat->addWidget(m_org);
    // Created without a label, since the wording depends on the provider. refresh() sets it, which
    // is why the button is kept in m_createToken further down.
    auto *createToken = W::textButton(u"arrow.up.right.square"_s, QString(), 10, OrvTheme::accent(), m_patCard);
    createToken->setObjectName(u"setupWizardCreateToken"_s);
    // Opens the provider's page for making a token. The address is built at the moment of the
    // click, so it follows the current parsed address and organisation field.
    connect(createToken, &QToolButton::clicked, this, [this] {
        const auto &parsed = m_model->parsed();
        // The opener may be empty, and an address may not have been parsed; in both cases the
        // click does nothing.
        const auto &open = m_model->explorer().services().openUrl;
        if (!parsed || !open)
            return;
        QUrl page;
        if (parsed->provider == RemoteProviderType::github) {
            // The path starts with a slash, so resolved() replaces the base address's own path and
            // keeps its scheme and host. The query added next carries the scopes and the token's
            // description.
            page = RemoteHosts::githubWeb().resolved(QUrl(u"/settings/tokens/new"_s));
            page.setQuery(u"scopes=repo,read:org,read:user&description=OrvaneTerm"_s);
        } else {
            // The field exactly as typed; "_" when empty.
            const QString org = m_model->azureOrgInput().isEmpty() ? u"_"_s : m_model->azureOrgInput();
            page = RemoteHosts::azureDevOps();
            // An organisation "acme" gives the path "/acme/_usersSettings/tokens"; an empty field
            // gives "/_/_usersSettings/tokens".
            page.setPath(u"/"_s + org + u"/_usersSettings/tokens"_s); // a path, not a query: decoded once
        }
        open(page);
    });
    pat->addWidget(createToken, 0, Qt::AlignLeft);
    m_createToken = createToken;
    m_validating = new QWidget(m_patCard);
    m_validating->setObjectName(u"setupWizardValidating"_s);
    auto *validating = new QHBoxLayout(m_validating);
    validating->setContentsMargins(0, 0, 0, 0);
    validating->setSpacing(6);
    validating->addWidget(new MiniSpinner(m_validating));
    validating->addWidget(W::text(u"Validando token..."_s, 11, OrvTheme::textSecondary(), m_validating), 1);
    pat->addWidget(m_validating);
    sign->addWidget(m_patCard);

    // Icon and message share one row widget, so refresh() can hide both at once and an absent
    // error takes up no space. The icon is aligned to the top to stay beside the first line when
    // the message wraps.
    m_authErrorRow = new QWidget(m_signIn);
    auto *authError = new QHBoxLayout(m_authErrorRow);
    authError->setContentsMargins(0, 0, 0, 0);
    authError->setSpacing(4);
    authError->addWidget(W::symbol(u"exclamationmark.triangle.fill"_s, 10, OrvTheme::red(), m_authErrorRow), 0, Qt::AlignTop);
    m_authError = wrapped(QString(), 10, OrvTheme::red(), m_authErrorRow);
    m_authError->setObjectName(u"setupWizardAuthError"_s);
    // The message is shown literally, even if it holds characters that QLabel would otherwise take
    // for markup.
    m_authError->setTextFormat(Qt::PlainText);
    authError->addWidget(m_authError, 1);
    sign->addWidget(m_authErrorRow);
    column->addWidget(m_signIn);
    column->addStretch(1);
    return page;
}

// Builds the clone page: what is cloned, the folder it goes into, the progress block and the error
// row. It starts nothing; the clone is driven by the model, and refresh() shows its progress,
// error and target here.
QWidget *QuickSetupWizard::buildCloneStep()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(16);

    // What is cloned: the repository and the address git is given.
    auto *repo = new QHBoxLayout;
    repo->setSpacing(8);
    repo->addWidget(W::symbol(u"arrow.down.circle.fill"_s, 20, OrvTheme::accent(), page));
    auto *repoTexts = new QVBoxLayout;
    repoTexts->setSpacing(2);
    m_cloneTitle = W::text(QString(), 13, OrvTheme::textPrimary(), page, QFont::DemiBold);
    m_cloneTitle->setTextFormat(Qt::PlainText);
    repoTexts->addWidget(m_cloneTitle);
    // One line, cut at the right when too long for the fixed-width dialog. refresh() puts the
    // whole address into the tooltip too, so nothing is lost by the cut.
    m_cloneURL = new ElidedLabel(QString(), Qt::ElideRight, 1, page);
    m_cloneURL->setObjectName(u"setupWizardCloneURL"_s);
    m_cloneURL->setFont(W::font(10, QFont::Normal, true));
    W::setLabelColor(m_cloneURL, OrvTheme::textSecondary());
    m_cloneURL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    repoTexts->addWidget(m_cloneURL);
    repo->addLayout(repoTexts, 1);
    column->addLayout(repo);

    auto *destination = new QVBoxLayout;
    destination->setSpacing(6);
    destination->addWidget(W::text(u"Pasta de destino:"_s, 11, OrvTheme::textSecondary(), page, QFont::Medium));
    auto *box = new W::Pill(page);
    box->setRadius(6);
    box->setColors(OrvTheme::surface(), withAlpha(OrvTheme::border(), 0.5), 0.5);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(W::symbol(u"folder"_s, 11, OrvTheme::textSecondary(), box));
    m_clonePath = new QLineEdit(box);
    m_clonePath->setObjectName(u"setupWizardClonePath"_s);
    m_clonePath->setFrame(false);
    m_clonePath->setFont(W::font(12, QFont::Normal, true));
    m_clonePath->setPlaceholderText(u"~/Developer"_s);
    m_clonePath->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    // Each keystroke reaches the model, so the target line under the field follows the typing once
    // the model reports the change.
    connect(m_clonePath, &QLineEdit::textEdited, m_model, &QuickSetupWizardModel::setClonePath);
    row->addWidget(m_clonePath, 1);
    auto *change = W::textButton(QString(), u"Alterar..."_s, 10, OrvTheme::accent(), box);
    change->setObjectName(u"setupWizardChangeFolder"_s);
    change->setFont(W::font(10, QFont::Medium));
    connect(change, &QToolButton::clicked, this, &QuickSetupWizard::chooseCloneFolder);
    row->addWidget(change);
    destination->addWidget(box);
    // Shows the resulting folder, which is the typed path plus the repository's name, because the
    // field itself names just the parent.
    m_cloneTarget = wrapped(QString(), 9, withAlpha(OrvTheme::textSecondary(), 0.7), page);
    m_cloneTarget->setFont(W::font(9, QFont::Normal, true));
    m_cloneTarget->setTextFormat(Qt::PlainText);
    destination->addWidget(m_cloneTarget);
    column->addLayout(destination);

    // Only while git runs: the spinner and git's latest progress line.
    m_cloneBusy = new QWidget(page);
    m_cloneBusy->setObjectName(u"setupWizardCloneBusy"_s);
    auto *busy = new QVBoxLayout(m_cloneBusy);
    busy->setContentsMargins(12, 12, 12, 12);
    busy->setSpacing(8);
    busy->addWidget(new MiniSpinner(m_cloneBusy), 0, Qt::AlignHCenter);
    // Held to two lines so that a long progress line cannot push the rest of the page around.
    m_cloneProgress = new ElidedLabel(QString(), Qt::ElideRight, 2, m_cloneBusy);
    m_cloneProgress->setFont(W::font(10));
    W::setLabelColor(m_cloneProgress, OrvTheme::textSecondary());
    m_cloneProgress->setAlignment(Qt::AlignHCenter);
    busy->addWidget(m_cloneProgress);
    column->addWidget(m_cloneBusy);

    m_cloneErrorRow = new QWidget(page);
    auto *error = new QHBoxLayout(m_cloneErrorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(4);
    error->addWidget(W::symbol(u"exclamationmark.triangle.fill"_s, 10, OrvTheme::red(), m_cloneErrorRow), 0, Qt::AlignTop);
    m_cloneError = wrapped(QString(), 10, OrvTheme::red(), m_cloneErrorRow);
    m_cloneError->setObjectName(u"setupWizardCloneError"_s);
    m_cloneError->setTextFormat(Qt::PlainText);
    error->addWidget(m_cloneError, 1);
    column->addWidget(m_cloneErrorRow);
    column->addStretch(1);
    return page;
}

// Builds the closing page. Its one variable text, the repository's name, is filled in by
// refresh(); the footer hides Back on this step, and the Next button keeps its place with the
// label the model gives it.
QWidget *QuickSetupWizard::buildDoneStep()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(W::symbol(u"checkmark.circle.fill"_s, 40, OrvTheme::green(), page), 0, Qt::AlignHCenter);
    column->addWidget(W::text(u"Tudo pronto!"_s, 15, OrvTheme::textPrimary(), page, QFont::Bold), 0, Qt::AlignHCenter);
    m_doneText = W::text(QString(), 11, OrvTheme::textSecondary(), page);
    column->addWidget(m_doneText, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Redraws everything from the model and can be called at any time after construction. It runs
// while the model is reporting a change, so it must not call the model's setters directly; the two
// corrections it makes are queued instead. Texts that depend on a parsed address keep their last
// value when there is none.
void QuickSetupWizard::refresh()
{
    const QuickSetupWizardModel &m = *m_model;
    const int current = int(m.step());
    // The step indicator.
    auto *row = static_cast<QHBoxLayout *>(m_indicatorRow->layout());
    // takeAt() hands the layout item over, so it is deleted here. The item does not own its
    // widget, which needs its own deleteLater(); spacings and stretches have no widget and end
    // with the item.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        // A circle in the step's colour with its symbol (a check once done), its title, and
        // a line to the next step that takes the accent once this step is behind.
        const QColor fill = i < current ? OrvTheme::green() : i == current ? OrvTheme::accent() : OrvTheme::border();
        QLabel *circle = W::symbol(i < current ? u"checkmark"_s : QString::fromUtf16(kSteps[i].symbol), 9,
                                   i <= current ? QColor(Qt::white) : OrvTheme::textSecondary(), m_indicatorRow);
        circle->setFixedSize(22, 22);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(u"QLabel { background: %1; border-radius: 11px; }"_s.arg(fill.name(QColor::HexArgb)));
        row->addWidget(circle);
        row->addSpacing(4);
        row->addWidget(W::text(QString::fromUtf16(kSteps[i].title), 10,
                               i == current ? OrvTheme::textPrimary() : OrvTheme::textSecondary(), m_indicatorRow,
                               i == current ? QFont::DemiBold : QFont::Normal));
        // Four steps have three gaps, so the last one draws no line. The stretches 1, 2 and 1 give
        // the line the middle half of each gap.
        if (i < 3) {
            auto *line = new QWidget(m_indicatorRow);
            line->setFixedHeight(1);
            line->setAttribute(Qt::WA_StyledBackground);
            line->setStyleSheet(u"background: %1;"_s.arg((i < current ? OrvTheme::accent() : OrvTheme::border()).name(QColor::HexArgb)));
            row->addStretch(1);
            row->addWidget(line, 2);
            row->addStretch(1);
        }
    }
    m_steps->setCurrentIndex(current);

    // Written only when it differs: setText() moves the cursor to the end and drops the undo
    // history, which would disturb someone typing in the middle of the address.
    if (m_address->text() != m.rawURL())
        m_address->setText(m.rawURL());
    m_parseError->setVisible(m.parseError());
    if (m.parsed()) {
        const ParsedRepoURL &p = *m.parsed();
        // The provider picks the tile's symbol and one tint, used at full strength for symbol and
        // badge text and at a tenth of the opacity behind both.
        const bool azureAddress = p.provider == RemoteProviderType::azureDevOps;
        // White would vanish on a light theme: GitHub takes the text colour.
        const QColor tint = azureAddress ? QColor(0, 122, 255) : OrvTheme::textPrimary();
        const QString tint10 = withAlpha(tint, 0.1).name(QColor::HexArgb);
        W::setSymbol(m_previewTile, azureAddress ? u"triangle.fill"_s : u"chevron.left.forwardslash.chevron.right"_s, 18,
                     tint);
        m_previewTile->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; }"_s.arg(tint10));
        m_previewName->setText(p.displayName());
        m_previewBadge->setText(RemoteProvider::displayName(p.provider));
        m_previewBadge->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 3px; padding: 1px 5px; }"_s.arg(
            tint.name(QColor::HexArgb), tint10));
        m_previewProject->setText(p.project ? u"Projeto: "_s + *p.project : QString());
        // The project is optional: GitHub addresses and the legacy Azure form carry none, and the
        // label then disappears rather than leaving a gap.
        m_previewProject->setVisible(p.project.has_value());
    }
    m_preview->setVisible(m.parsed().has_value());

    // False also when nothing is parsed, so the page falls back to its GitHub form in that case.
    const bool azure = m.parsed() && m.parsed()->provider == RemoteProviderType::azureDevOps;
    // These two blocks are exact opposites: an account found for the provider replaces the whole
    // sign-in block.
    m_existing->setVisible(m.existingAccount().has_value());
    m_signIn->setVisible(!m.existingAccount());
    if (m.existingAccount())
        m_existingText->setText(u"Usando: "_s + m.existingAccount()->displayName);
    if (m.parsed())
        m_authIntro->setText(u"Para acessar "_s + m.parsed()->displayName() + u", escolha como autenticar:"_s);
    m_methodRow->setVisible(!azure);
    // Azure takes a token only, so a browser method left over from before is corrected. The call
    // is queued because refresh() may be running inside the model's own signal, and a direct call
    // could enter it again. Once the method is pat the condition is false, so the correction does
    // not repeat. The cards below test azure themselves and are right already in this pass.
    if (azure && m.authMethod() != QuickSetupWizardModel::AuthMethod::pat)
        QMetaObject::invokeMethod(m_model, [this] { m_model->setAuthMethod(QuickSetupWizardModel::AuthMethod::pat); },
                                  Qt::QueuedConnection);
    m_browserMethod->setChecked(m.authMethod() == QuickSetupWizardModel::AuthMethod::deviceOAuth);
    m_patMethod->setChecked(m.authMethod() == QuickSetupWizardModel::AuthMethod::pat);
    m_browserCard->setVisible(!azure && m.authMethod() == QuickSetupWizardModel::AuthMethod::deviceOAuth);
    m_patCard->setVisible(azure || m.authMethod() == QuickSetupWizardModel::AuthMethod::pat);
    m_org->setVisible(azure);
    // Detects the moment the card appears, not the time it is shown. If the address says "acme"
    // and the user types "acme2", later passes find m_azureCardShown true and leave the field
    // alone. Going back and returning clears the flag in between, so "acme" is filled in again.
    const bool azureCardShown = azure && !m.existingAccount() && m.step() == QuickSetupStep::authenticate;
    if (azureCardShown && !m_azureCardShown) {
        // The address's organisation replaces one typed earlier, as the card comes up.
        const QString organization = m.parsed()->organization.value_or(QString());
        // setText() does not emit textEdited, so the model would not learn of this value; the
        // queued call after it passes it on. The lambda holds its own copy of the text because the
        // parsed address may have changed by the time it runs.
        m_org->setText(organization);
        QMetaObject::invokeMethod(m_model, [this, organization] { m_model->setAzureOrgInput(organization); },
                                  Qt::QueuedConnection);
    }
    // Must come after the test above, which needs the value from the previous pass.
    m_azureCardShown = azureCardShown;
    m_createToken->setText(azure ? u"Criar token no Azure DevOps"_s : u"Criar token no GitHub"_s);
    // Lets the field follow when the model's token changes by itself, and spares the cursor while
    // the two already agree.
    if (m_token->text() != m.patInput())
        m_token->setText(m.patInput());
    // The button gives way to the waiting block while the browser sign-in runs.
    m_openBrowser->setVisible(!m.isWaitingOAuth());
    m_oauthWaiting->setVisible(m.isWaitingOAuth());
    m_userCode->setText(m.oauthUserCode().value_or(QString()));
    // A missing code hides the whole block, caption and clipboard note included, not just the
    // label.
    m_codeBlock->setVisible(m.oauthUserCode().has_value());
    m_validating->setVisible(m.isAuthenticating());
    m_authError->setText(m.authError().value_or(QString()));
    m_authErrorRow->setVisible(m.authError().has_value());

    if (m.parsed()) {
        m_cloneTitle->setText(u"Clonar "_s + m.parsed()->repoName);
        m_cloneURL->setFullText(m.parsed()->cloneURL);
        m_cloneURL->setToolTip(m.parsed()->cloneURL);
        // A path "~/Developer" and a repository "repo" read as "~/Developer/repo". The tilde is
        // left as typed here; just the folder picker's starting point expands it.
        m_cloneTarget->setText(u"Será clonado em: "_s + m.clonePath() + u'/' + m.parsed()->repoName);
    }
    // As with the address, an equal text is left alone to keep the cursor in place. A folder
    // chosen in the picker reaches the field through this line.
    if (m_clonePath->text() != m.clonePath())
        m_clonePath->setText(m.clonePath());
    m_cloneBusy->setVisible(m.isCloning());
    m_cloneProgress->setFullText(m.cloneProgress());
    // Before the first progress line arrives, the spinner stands alone without an empty label
    // under it.
    m_cloneProgress->setVisible(!m.cloneProgress().isEmpty());
    m_cloneError->setText(m.cloneError().value_or(QString()));
    m_cloneErrorRow->setVisible(m.cloneError().has_value());
    if (m.parsed())
        m_doneText->setText(m.parsed()->displayName() + u" foi clonado com sucesso."_s);

    // Back is offered on the two middle steps. The first has nothing before it, and the last
    // follows a finished clone. The footer's stretch keeps the Next button at the right when Back
    // is hidden.
    m_back->setVisible(m.step() == QuickSetupStep::authenticate || m.step() == QuickSetupStep::clone);
    m_next->setText(m.nextButtonLabel());
    // The model alone judges whether the current step is complete, so the conditions are not
    // repeated here.
    m_next->setEnabled(m.canAdvance());
}

// Gives access to the label that shows the clone address. The dialog keeps ownership, so the
// pointer is good just as long as the dialog lives.
QLabel *QuickSetupWizard::cloneAddressLabel() const
{
    return m_cloneURL;
}

// Describes the folder picker without opening it, so the request can be examined separately from
// the dialog that chooseCloneFolder() runs. Reads the model and changes nothing.
OrvFilePickerRequest QuickSetupWizard::cloneFolderRequest() const
{
    OrvFilePickerRequest request;
    request.purpose = OrvFilePickerRequest::Purpose::openDirectories;
    request.title = localized("picker.context.cloneDestination.title");
    request.prompt = localized("picker.action.choose");
    request.canCreateDirectories = true;
    // The picker opens where the field points, "~" being the home folder.
    QString folder = m_model->clonePath();
    const QString home = m_model->explorer().homeFolder();
    // With the home folder "/home/ana", "~" gives "/home/ana" and "~/Developer" gives
    // "/home/ana/Developer", since mid(1) drops the tilde and keeps the slash. Other text passes
    // unchanged, including a name right after the tilde such as "~bob". The model's own path is
    // not altered.
    if (folder == u"~"_s)
        folder = home;
    else if (folder.startsWith(u"~/"_s))
        folder = home + folder.mid(1);
    request.initialDirectory = folder;
    return request;
}

// Runs the picker over this dialog and hands the chosen folder to the model; the field and the
// target line then follow through refresh(). Without a picker, or when no folder comes back, the
// current path stays.
void QuickSetupWizard::chooseCloneFolder()
{
    if (!m_files)
        return;
    if (const auto chosen = m_files->runForOne(cloneFolderRequest(), this))
        m_model->setClonePath(*chosen);
}

// accept() and reject() both end here, and so do Escape and the window's close button, which makes
// this the one place for cleaning up.
void QuickSetupWizard::done(int result)
{
    // A sign-in waiting in the browser and a running clone stop with the sheet; the
    // token typed here goes with it.
    m_model->cancel();
    // Comes after cancel() on purpose: should that call trigger a refresh(), the field could be
    // filled again from the model's patInput(), so the field is emptied last.
    m_token->clear();
    QDialog::done(result);
}

} // namespace orv

#include "moc_QuickSetupWizard.cpp"
