/*
 * Builds the small widgets that the WhatsApp views are assembled from. The builders return a new
 * widget owned by the parent they are given, and placing it in a layout is left to the caller.
 * Text sizes go through scaledFont, starting from the parent's font when there is one. The removal
 * question does not block: askBeforeRemoving returns at once and the answer arrives later through
 * the box's finished signal.
 */
#include "ui/whatsapp/WhatsAppWidgets.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/StatusDot.h"
#include "ui/base/SymbolIcons.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppWidgets {

QColor tintColor(WhatsAppViewLogic::Tint tint)
{
    using Tint = WhatsAppViewLogic::Tint;
    switch (tint) {
    case Tint::orange: return OrvTheme::orange();
    case Tint::blue: return QColor(0x0a, 0x84, 0xff);
    case Tint::green: return OrvTheme::green();
    case Tint::gray: return QColor(0x8e, 0x8e, 0x93);
    case Tint::red: return OrvTheme::red();
    case Tint::secondary: return OrvTheme::textSecondary();
    }
    // Reached only by a value outside the enum; with no default case above, the compiler can warn
    // when a new tint is left out.
    return OrvTheme::textSecondary();
}

QLabel *text(const QString &content, qreal points, QWidget *parent, int weight, bool secondary)
{
    auto *label = new QLabel(content, parent);
    // A QLabel guesses the format by default, so content that looks like HTML would otherwise be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(parent ? parent->font() : QFont(), points, static_cast<QFont::Weight>(weight)));
    if (secondary)
        OrvTheme::setTextColor(label, OrvTheme::textSecondary());
    return label;
}

QLabel *symbol(const QString &symbolName, int points, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(symbolName);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    label->setPixmap(symbolPixmap(symbolName, points, tint, ratio));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *dot(const QColor &color, QWidget *parent)
{
    return new StatusDot(color, 8, parent);
}

QPushButton *button(const QString &title, ButtonStyle style, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setFont(scaledFont(parent ? parent->font() : QFont(), 11));
    b->setCursor(Qt::PointingHandCursor);
    if (style == ButtonStyle::prominent) {
        QPalette p = b->palette();
        p.setColor(QPalette::Button, OrvTheme::accent());
        p.setColor(QPalette::ButtonText, Qt::white);
        b->setPalette(p);
    } else if (style == ButtonStyle::standard) {
        b->setFlat(false);
    }
    return b;
}

void askBeforeRemoving(QWidget *parent, const QString &title, const QString &question, const QString &confirm,
                       std::function<void()> onConfirm)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, question, QMessageBox::NoButton, parent);
    box->setObjectName(u"whatsAppRemoveConfirmation"_s);
    // The account's name comes from the bridge: shown as it is, never as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton *remove = box->addButton(confirm, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(u"Cancelar"_s, QMessageBox::RejectRole);
    // Enter presses the default button, so a hasty key press cancels instead of removing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The box lives on the heap and outlasts this function, so it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With custom buttons the result code does not say which one was pressed, so the clicked
    // button itself is compared. An empty callback is skipped.
    QObject::connect(box, &QMessageBox::finished, box, [box, remove, onConfirm = std::move(onConfirm)] {
        if (box->clickedButton() == static_cast<QAbstractButton *>(remove) && onConfirm)
            onConfirm();
    });
    box->open();
}

} // namespace orv::WhatsAppWidgets
