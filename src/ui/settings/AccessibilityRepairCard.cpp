/*
 * Builds a warning card with an explanation and two buttons, and passes their clicks to callbacks
 * supplied by the host. Both buttons end in alreadyAuthorized(); the first one calls
 * enableAccessibility before that. The card never checks the accessibility state itself, so hiding
 * it after a successful repair is left to the host's onRecheck.
 */
#include "ui/settings/AccessibilityRepairCard.h"

#include "app/HotKeyManager.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

// The actions are moved into the card, but the hot key manager inside them is a plain pointer and
// must stay valid as long as the buttons can be clicked.
AccessibilityRepairCard::AccessibilityRepairCard(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("accessibilityRepairCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new SettingsStyle::RoundedFrame(8, withAlpha(OrvTheme::orange(), 0.12),
                                                  withAlpha(OrvTheme::orange(), 0.35), this);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *mark = new QLabel(frame);
    // The icon is drawn for the widget's device pixel ratio, so it stays sharp on a scaled screen.
    mark->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, OrvTheme::orange(),
                                 devicePixelRatioF()));
    titleRow->addWidget(mark);
    titleRow->addWidget(SettingsStyle::label(QStringLiteral("Acessibilidade não vale para esta versão"), 13,
                                             OrvTheme::textPrimary(), frame, 600));
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    QLabel *text = SettingsStyle::label(explanation(), 11, OrvTheme::textSecondary(), frame);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("accessibilityExplanation"));
    column->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *enable = SettingsStyle::prominentButton(QStringLiteral("Registrar esta versão"), frame);
    connect(enable, &QPushButton::clicked, this, &AccessibilityRepairCard::registerVersion);
    buttons->addWidget(enable);
    // No "Abrir Ajustes": the desktop has no single page for the session's accessibility.
    QPushButton *done = SettingsStyle::smallButton(QStringLiteral("Já autorizei"), {}, frame);
    connect(done, &QPushButton::clicked, this, &AccessibilityRepairCard::alreadyAuthorized);
    buttons->addWidget(done);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

const QString &AccessibilityRepairCard::explanation()
{
    // Built on the first call and kept for the life of the program, which is why a reference to it
    // can be returned.
    static const QString text = QStringLiteral(
        "A acessibilidade desta sessão (AT-SPI) está desligada, e sem ela o OrvaneTerm não lê nem escreve o texto "
        "dos outros apps.\n\nClique em Registrar esta versão para ligá-la agora (org.a11y.Status IsEnabled), ou "
        "ligue as tecnologias assistivas nas configurações de acessibilidade da área de trabalho. Enquanto isso "
        "não for feito, o atalho do Quick Assist não abre.");
    return text;
}

void AccessibilityRepairCard::registerVersion()
{
    // Enabling comes first so that the hot key sync and the host's check run after the attempt.
    // They run even if no callback is set.
    if (m_actions.enableAccessibility)
        m_actions.enableAccessibility();
    alreadyAuthorized();
}

void AccessibilityRepairCard::alreadyAuthorized()
{
    // The sync precedes onRecheck, so the host looks at the state the hot keys were left in.
    if (m_actions.hotKeys)
        m_actions.hotKeys->syncTap();
    if (m_actions.onRecheck)
        m_actions.onRecheck();
}

} // namespace orv

#include "moc_AccessibilityRepairCard.cpp"
