/*
 * Builds a modal dialog that asks before a destructive git action and reports the answer through
 * one of two callbacks. The action's severity is worked out once and decides the colour, the label
 * and whether a checkbox must be ticked before confirming. Confirming and cancelling share the
 * m_answered flag, so at most one callback runs, and only once.
 */
#include "ui/git/GitDestructiveConfirmSheet.h"

#include "ui/base/OrvTheme.h"
#include "ui/git/GitDestructiveConfirmLogic.h"
#include "ui/git/GitWidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;
namespace CL = GitDestructiveConfirmLogic;

GitDestructiveConfirmSheet::GitDestructiveConfirmSheet(GitDestructiveAction action, Answer onConfirm, Answer onCancel,
                                                       QWidget *parent)
    : QDialog(parent), m_action(std::move(action)), m_onConfirm(std::move(onConfirm)), m_onCancel(std::move(onCancel))
{
    // Reads the member, since the parameter has been moved from by now.
    setWindowTitle(m_action.title());
    setModal(true);
    setFixedWidth(460);
    const CL::Kind kind = CL::kind(m_action);
    const QColor color = kind == CL::Kind::irreversible ? OrvTheme::red() : OrvTheme::orange();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(W::symbol(CL::symbol(m_action), 22, color, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = W::text(m_action.title(), 14, OrvTheme::textPrimary(), this, QFont::Bold);
    title->setWordWrap(true);
    titles->addWidget(title);
    m_kind = W::text(CL::kindLabel(kind).toUpper(), 10, color, this, QFont::DemiBold);
    titles->addWidget(m_kind);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *box = new W::Pill(this);
    box->setRadius(8);
    box->setColors(withAlpha(color, 0.08), withAlpha(color, 0.35), 0.5);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    QLabel *explanation = W::text(m_action.explanation(), 12, OrvTheme::textPrimary(), box);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    boxLayout->addWidget(explanation);
    column->addWidget(box);

    // Only irreversible actions get the checkbox, so later code tests the pointer before using it.
    if (CL::needsAcknowledgement(kind)) {
        m_acknowledge = new QCheckBox(QStringLiteral("Entendo o risco e quero prosseguir mesmo assim"), this);
        m_acknowledge->setFont(W::font(12));
        column->addWidget(m_acknowledge);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    // Keeps Cancelar from taking over as the default button when it has focus. Enter thus goes to
    // the confirm button, and does nothing while that is disabled.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(CL::confirmText(m_action), this);
    m_confirm->setDefault(true);
    m_confirm->setFont(W::font(13, QFont::DemiBold));
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Captures kind by value because the connection below keeps a copy of this lambda after the
    // constructor returns.
    const auto refresh = [this, kind] {
        m_confirm->setEnabled(CL::confirmEnabled(kind, m_acknowledge && m_acknowledge->isChecked()));
    };
    // The toggled signal fires only on a change, so the starting state is set here: disabled for
    // an irreversible action, enabled for a sensitive one.
    refresh();
    if (m_acknowledge)
        connect(m_acknowledge, &QCheckBox::toggled, this, refresh);
    connect(m_cancel, &QPushButton::clicked, this, &GitDestructiveConfirmSheet::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_confirm->isEnabled() || m_answered)
            return;
        // Set before the callback, so that if the callback closes the dialog, reject does not
        // report a cancel as well.
        m_answered = true;
        if (m_onConfirm)
            m_onConfirm(m_action);
        accept();
    });
}

QString GitDestructiveConfirmSheet::kindText() const
{
    // Returns the label as displayed, in capitals: "OPERAÇÃO SENSÍVEL", not the mixed case that
    // kindLabel gives.
    return m_kind->text();
}

void GitDestructiveConfirmSheet::reject()
{
    // Escape, Cancelar and closing the window all cancel, once.
    if (!m_answered) {
        m_answered = true;
        if (m_onCancel)
            m_onCancel(m_action);
    }
    // Runs even when an answer was already given, so the dialog still closes.
    QDialog::reject();
}

} // namespace orv

#include "moc_GitDestructiveConfirmSheet.cpp"
