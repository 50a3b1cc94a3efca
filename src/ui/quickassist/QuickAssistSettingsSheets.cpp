/*
 * Builds two form dialogs that work on a private copy of their data. The constructor fills the
 * widgets from the copy, then connects them so that every edit goes straight back into it. A
 * refresh step afterwards decides whether the save button is enabled. Saving passes the copy to
 * the callback and accepts the dialog, while cancelling rejects it and drops the copy. In the
 * profile dialog the bundle ID also drives the app menu, the title and the visibility of the ID
 * field, so changes to it go through one setter.
 */
#include "ui/quickassist/QuickAssistSettingsSheets.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/quickassist/QuickAssistSettingsLogic.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace {

// Counts text made only of whitespace as blank, so "  \n" is blank. It only tests: the text that
// gets saved is not trimmed.
bool sheetTextIsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QPlainTextEdit *sheetEditor(qreal points, int minimumHeight, bool monospaced, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : editor->font();
    editor->setFont(scaledFont(font, points));
    editor->setMinimumHeight(minimumHeight);
    // Tab moves to the next widget instead of entering a tab character, so the sheet can be walked
    // by keyboard.
    editor->setTabChangesFocus(true);
    return editor;
}

// The row comes back without a parent; the caller must add it to a layout, which then owns it.
QHBoxLayout *sheetButtons(QPushButton *cancel, QPushButton *save)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    return row;
}

} // namespace

// ---- Custom action -----------------------------------------------------------------

QuickAssistCustomActionEditor::QuickAssistCustomActionEditor(const QuickAssistCustomAction &action, bool isNew,
                                                             std::function<void(const QuickAssistCustomAction &)> onSave,
                                                             QWidget *parent)
    : QDialog(parent), m_action(action), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("quickAssistCustomActionEditor"));
    setWindowTitle(isNew ? QStringLiteral("Nova ação") : QStringLiteral("Editar ação"));
    setFixedWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(SettingsStyle::label(windowTitle(), 13, OrvTheme::textPrimary(), this, 600));

    m_name = new QLineEdit(m_action.name, this);
    m_name->setPlaceholderText(QStringLiteral("Nome"));
    // textEdited fires for typing but not for setText, so only the user's changes reach the copy.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_action.name = t;
        refreshSave();
    });
    column->addWidget(m_name);

    column->addWidget(SettingsStyle::label(QStringLiteral("O que o modelo deve fazer"), 11, OrvTheme::textSecondary(), this));
    m_objective = sheetEditor(12, 90, false, this);
    m_objective->setPlainText(m_action.objective);
    // Connected after the text is set: the handler calls refreshSave(), and m_save is still null
    // at this point of the constructor.
    connect(m_objective, &QPlainTextEdit::textChanged, this, [this] {
        m_action.objective = m_objective->toPlainText();
        refreshSave();
    });
    column->addWidget(m_objective);

    auto *favorite = new QCheckBox(QStringLiteral("Favorita (aparece primeiro no menu)"), this);
    favorite->setChecked(m_action.isFavorite);
    connect(favorite, &QCheckBox::toggled, this, [this](bool on) { m_action.isFavorite = on; });
    column->addWidget(favorite);

    column->addWidget(SettingsStyle::label(QStringLiteral("Bundle IDs, um por linha. Vazio = todos os apps."), 11,
                                           OrvTheme::textSecondary(), this));
    m_bundles = sheetEditor(11, 48, true, this);
    m_bundles->setPlainText(QuickAssistSettingsLogic::bundlesText(m_action.appBundleIDs));
    // The list is parsed again on each change, but the editor is never rewritten from the result,
    // so a half-typed line stays as it is.
    connect(m_bundles, &QPlainTextEdit::textChanged, this, [this] {
        m_action.appBundleIDs = QuickAssistSettingsLogic::parseBundlesText(m_bundles->toPlainText());
    });
    column->addWidget(m_bundles);

    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Salvar"), this);
    m_save->setDefault(true);
    // The callback may be empty, and calling an empty std::function throws, hence the check. It
    // runs before accept(), while the dialog is still open.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_onSave)
            m_onSave(m_action);
        accept();
    });
    column->addLayout(sheetButtons(cancel, m_save));
    refreshSave();
}

// Name and objective must both hold visible text; the favourite mark and the bundle list play no
// part. The name "CEO" with an objective of two spaces keeps saving disabled.
void QuickAssistCustomActionEditor::refreshSave()
{
    m_save->setEnabled(!sheetTextIsBlank(m_action.name) && !sheetTextIsBlank(m_action.objective));
}

// ---- Application profile -----------------------------------------------------------

QuickAssistAppProfileEditor::QuickAssistAppProfileEditor(const QuickAssistAppProfile &profile,
                                                         std::function<void(const QuickAssistAppProfile &)> onSave,
                                                         QWidget *parent)
    : QDialog(parent), m_profile(profile), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("quickAssistAppProfileEditor"));
    setFixedWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    m_title = SettingsStyle::label(QString(), 13, OrvTheme::textPrimary(), this, 600);
    column->addWidget(m_title);

    m_app = new QComboBox(this);
    m_app->setFixedWidth(220);
    // The empty data is what refresh() finds when the profile has no bundle ID, so this entry is
    // then selected.
    m_app->addItem(QStringLiteral("Outro…"), QString());
    for (const QuickAssistSettingsLogic::KnownApp &app : QuickAssistSettingsLogic::knownApps())
        m_app->addItem(app.name, app.bundle);
    // activated comes only from a choice by the user; the setCurrentIndex() in refresh() does not
    // lead back here.
    connect(m_app, &QComboBox::activated, this, [this](int index) { setBundleID(m_app->itemData(index).toString()); });
    column->addLayout(SettingsStyle::labelledRow(QStringLiteral("Aplicativo"), m_app, this));

    m_displayName = new QLineEdit(m_profile.displayName, this);
    m_displayName->setPlaceholderText(QStringLiteral("Nome exibido"));
    connect(m_displayName, &QLineEdit::textEdited, this, [this](const QString &t) { m_profile.displayName = t; });
    column->addWidget(m_displayName);

    m_bundle = new QLineEdit(m_profile.bundleID, this);
    m_bundle->setPlaceholderText(QStringLiteral("Bundle ID (ex.: com.microsoft.teams2)"));
    m_bundle->setFont(scaledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 12));
    connect(m_bundle, &QLineEdit::textEdited, this, [this](const QString &t) { setBundleID(t); });
    column->addWidget(m_bundle);

    column->addWidget(SettingsStyle::label(QStringLiteral("Como escrever neste app"), 11, OrvTheme::textSecondary(), this));
    m_guidance = sheetEditor(12, 72, false, this);
    m_guidance->setPlainText(m_profile.guidance);
    // Connected after the initial text because refresh() needs m_save, which is created further
    // down.
    connect(m_guidance, &QPlainTextEdit::textChanged, this, [this] {
        m_profile.guidance = m_guidance->toPlainText();
        refresh();
    });
    column->addWidget(m_guidance);

    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Salvar"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_onSave)
            m_onSave(m_profile);
        accept();
    });
    column->addLayout(sheetButtons(cancel, m_save));
    refresh();
}

// Depends on the working copy, not on how the sheet was opened, so the title changes as soon as an
// ID is entered.
QString QuickAssistAppProfileEditor::title() const
{
    return m_profile.bundleID.isEmpty() ? QStringLiteral("Perfil de aplicativo") : QStringLiteral("Editar perfil");
}

// The one path for changing the bundle ID, used by the menu and by the text field. It updates the
// copy first, then the widgets that depend on it.
void QuickAssistAppProfileEditor::setBundleID(const QString &bundleID)
{
    m_profile.bundleID = bundleID;
    // A known ID replaces the display name, even one typed by hand; an unknown or empty ID leaves
    // the name alone.
    if (const std::optional<QString> name = QuickAssistSettingsLogic::knownAppName(bundleID)) {
        m_profile.displayName = *name;
        m_displayName->setText(*name);
    }
    // When the change came from typing, the field already holds this text. Setting it again would
    // throw the caret to the end.
    if (m_bundle->text() != bundleID)
        m_bundle->setText(bundleID);
    refresh();
}

// Derives the widgets' state from m_profile alone, so it can be called after any change.
void QuickAssistAppProfileEditor::refresh()
{
    m_title->setText(title());
    setWindowTitle(title());
    // An ID missing from the menu gives -1, which leaves the menu with no selection.
    const int index = m_app->findData(m_profile.bundleID);
    m_app->setCurrentIndex(index);
    const bool known = QuickAssistSettingsLogic::knownAppName(m_profile.bundleID).has_value();
    // The ID field is hidden only for a known app. It shows for an empty ID, so that one can be
    // typed, and for an unknown one.
    m_bundle->setVisible(m_profile.bundleID.isEmpty() || !known);
    // A blank display name does not prevent saving; a blank ID or blank guidance does.
    m_save->setEnabled(!sheetTextIsBlank(m_profile.bundleID) && !sheetTextIsBlank(m_profile.guidance));
}

} // namespace orv

#include "moc_QuickAssistSettingsSheets.cpp"
