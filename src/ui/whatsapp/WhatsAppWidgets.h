#pragma once
// Small drawing pieces the WhatsApp views share: a status tint's colour, plain-text
// labels in the views' point sizes, symbol images, buttons in the three styles, a
// status dot and the question asked before an account is removed. GUI thread.
#include "ui/whatsapp/WhatsAppViewLogic.h"

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace orv::WhatsAppWidgets {

QColor tintColor(WhatsAppViewLogic::Tint tint);

QLabel *text(const QString &text, qreal points, QWidget *parent, int weight = 400, bool secondary = false);
QLabel *symbol(const QString &symbolName, int points, const QColor &tint, QWidget *parent);
QWidget *dot(const QColor &color, QWidget *parent);

enum class ButtonStyle { prominent, bordered, standard };
QPushButton *button(const QString &title, ButtonStyle style, QWidget *parent);

// A window-modal question over `parent` (its object name "whatsAppRemoveConfirmation")
// before an account is removed: `onConfirm` runs only when the user presses `confirm`;
// "Cancelar", Escape or a closed window remove nothing.
void askBeforeRemoving(QWidget *parent, const QString &title, const QString &question, const QString &confirm,
                       std::function<void()> onConfirm);

} // namespace orv::WhatsAppWidgets
