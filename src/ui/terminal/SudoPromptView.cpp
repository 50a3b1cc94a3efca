/*
 * Builds the window-modal password sheet and turns the user's choice into one call of the response
 * handler. Widget signals feed SudoPromptLogic, which holds the typed text, the save choice and a
 * one-way answered flag. submit() and refuse() both test and set that flag, so the first to run
 * wins and the other then yields nothing. submitPassword() and reject() hand the result to the
 * handler before the dialog closes, while closeWithoutAnswer() drops the handler first and so
 * closes in silence.
 */
#include "ui/terminal/SudoPromptView.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace orv {

// canSubmit() covers both the empty field and a question already answered, so a second Return
// after a successful one gets nullopt.
std::optional<SudoPasswordResponse> SudoPromptLogic::submit()
{
    if (!canSubmit())
        return std::nullopt;
    // Set before the answer leaves, so a reject() that follows, even from inside the handler,
    // finds nothing left to send.
    m_answered = true;
    return SudoPasswordResponse{m_password, m_savePassword};
}

std::optional<SudoPasswordResponse> SudoPromptLogic::refuse()
{
    if (m_answered)
        return std::nullopt;
    m_answered = true;
    // A missing password is what marks the refusal; the save choice is forced to false whatever
    // the box says.
    return SudoPasswordResponse{std::nullopt, false};
}

namespace {

// Returns a scaled copy: 10 points times 0.85 gives 8.5. The base must be sized in points, since
// pointSizeF() is -1 for a font set in pixels. Bold is written either way, so a bold base comes
// out regular unless asked for.
QFont fontScaledBy(const QFont &base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QLabel *iconLabel(const QString &themeName, QStyle::StandardPixmap fallback, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The style's own icon stands in when the icon theme has none of that name.
    const QIcon icon = QIcon::fromTheme(themeName, parent->style()->standardIcon(fallback));
    label->setPixmap(icon.pixmap(size, size));
    return label;
}

} // namespace

SudoPromptView::SudoPromptView(SudoManager &manager, ResponseHandler onResponse, QWidget *parent)
    : QDialog(parent), m_logic(manager), m_onResponse(std::move(onResponse))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    const QFont base = font();
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("dialog-password"), QStyle::SP_MessageBoxWarning, 28, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Senha sudo necessária"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(fontScaledBy(base, 1.1, true));
    auto *subtitle = new QLabel(QStringLiteral("O comando requer privilégios de administrador"), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setFont(fontScaledBy(base, 0.85));
    // Kept as a variable because the saved-password label further down takes the same muted
    // palette.
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, secondary);
    subtitle->setPalette(subtitlePalette);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch();
    column->addLayout(header);

    m_passwordField = new QLineEdit(this);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(QStringLiteral("Digite sua senha do Linux"));
    column->addWidget(m_passwordField);

    m_saveToggle = new QCheckBox(QStringLiteral("Salvar senha para próximas execuções"), this);
    m_saveToggle->setFont(fontScaledBy(base, 0.85));
    column->addWidget(m_saveToggle);

    // One container for the label and its button, so refreshSavedRow() shows or hides both at
    // once.
    m_savedRow = new QWidget(this);
    auto *savedLayout = new QHBoxLayout(m_savedRow);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(4);
    savedLayout->addWidget(iconLabel(QStringLiteral("emblem-ok"), QStyle::SP_DialogApplyButton, 12, m_savedRow));
    auto *savedLabel = new QLabel(QStringLiteral("Senha salva anteriormente"), m_savedRow);
    savedLabel->setTextFormat(Qt::PlainText);
    savedLabel->setFont(fontScaledBy(base, 0.8));
    savedLabel->setPalette(subtitlePalette);
    savedLayout->addWidget(savedLabel);
    savedLayout->addStretch();
    auto *clearButton = new QPushButton(QStringLiteral("Limpar senha salva"), m_savedRow);
    clearButton->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the field
    // could then press this one and clear the saved password.
    clearButton->setAutoDefault(false);
    clearButton->setFont(fontScaledBy(base, 0.8));
    clearButton->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 59, 48, 178); border: none; }"));
    savedLayout->addWidget(clearButton);
    column->addWidget(m_savedRow);

    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    m_authorizeButton = new QPushButton(QStringLiteral("Autorizar"), this);
    m_authorizeButton->setAutoDefault(false);
    m_authorizeButton->setIcon(QIcon::fromTheme(QStringLiteral("object-unlocked")));
    m_authorizeButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
        " border-radius: 6px; padding: 6px 16px; }"
        "QPushButton:disabled { background: palette(mid); }"));
    buttons->addWidget(m_authorizeButton);
    column->addLayout(buttons);

    // Return in the field submits; with no default button the dialog adds nothing.
    connect(m_passwordField, &QLineEdit::returnPressed, this, &SudoPromptView::submitPassword);
    connect(m_passwordField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_logic.setPassword(text);
        // Asked again on each edit, so emptying the field disables the button once more.
        m_authorizeButton->setEnabled(m_logic.canSubmit());
    });
    connect(m_saveToggle, &QCheckBox::toggled, this, [this](bool on) { m_logic.setSavePassword(on); });
    connect(clearButton, &QPushButton::clicked, this, [this] {
        // The row is then refreshed from the manager instead of being hidden outright, so it shows
        // what is really stored.
        m_logic.clearSavedPassword();
        refreshSavedRow();
    });
    connect(cancelButton, &QPushButton::clicked, this, &SudoPromptView::reject);
    connect(m_authorizeButton, &QPushButton::clicked, this, &SudoPromptView::submitPassword);
    auto *cancelShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelShortcut, &QShortcut::activated, this, &SudoPromptView::reject);
    // Qt reports the main Return key and the keypad Enter as different keys, so each needs its own
    // shortcut.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *authorizeShortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        connect(authorizeShortcut, &QShortcut::activated, this, &SudoPromptView::submitPassword);
    }

    // textChanged has not fired for the empty field yet, so the starting state is set by hand.
    m_authorizeButton->setEnabled(false);
    refreshSavedRow();
}

void SudoPromptView::submitPassword()
{
    const std::optional<SudoPasswordResponse> response = m_logic.submit();
    // With an empty field the sheet stays open and the handler is not called.
    if (!response)
        return;
    if (m_onResponse)
        m_onResponse(*response);
    // accept() does not pass through reject(), so no refusal follows the password.
    accept();
}

// QDialog calls this for Escape and for the window's close button, and the cancel button and
// shortcut are connected to it too.
void SudoPromptView::reject()
{
    // Whatever closes the sheet without an answer answers a refusal, so the run that
    // waits on it is never left waiting.
    if (const std::optional<SudoPasswordResponse> response = m_logic.refuse(); response && m_onResponse)
        m_onResponse(*response);
    QDialog::reject();
}

void SudoPromptView::closeWithoutAnswer()
{
    // Cleared first, so a later submit or reject on this sheet has nobody to call. The base
    // reject() is called directly to bypass the refusal in the override.
    m_onResponse = nullptr;
    QDialog::reject();
}

void SudoPromptView::refreshSavedRow()
{
    m_savedRow->setVisible(m_logic.showsSavedPasswordRow());
}

} // namespace orv

#include "moc_SudoPromptView.cpp"
