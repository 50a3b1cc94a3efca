#pragma once
// Small pieces the agent views share: the colours they name, labels with a symbol,
// symbol-only buttons, tinted pills and the plain-text clipboard copy. GUI thread.
#include "ui/base/LayoutTools.h"
#include <QColor>
#include <QLabel>
#include <QString>
#include <QToolButton>

class QHBoxLayout;

namespace orv::AgentViewKit {

// "green", "blue", "yellow", "orange", "red", "purple", "cyan", "indigo", "mint",
// "accent", "secondary"; anything else is the secondary text colour.
QColor namedColor(const QString &name);
// Text in a point size relative to the 13-point base, optionally bold or monospaced.
void setFontSize(QWidget *widget, qreal points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
QLabel *symbolLabel(const QString &symbol, const QColor &tint, int size, QWidget *parent = nullptr);
// A borderless button showing only a symbol, answering over a 28 by 28 square.
QToolButton *symbolButton(const QString &symbol, const QString &toolTip, QWidget *parent = nullptr,
                          const QColor &tint = {});
// A borderless button with a symbol and a text beside it.
QToolButton *textButton(const QString &symbol, const QString &text, const QColor &tint, QWidget *parent = nullptr);
// A widget that paints a rounded rectangle of one colour behind its children.
QWidget *filledCard(const QColor &fill, qreal radius, QWidget *parent = nullptr);
// A rounded label: symbol and text in `color` on the same colour at `fillAlpha`.
QWidget *pill(const QString &symbol, const QString &text, const QColor &color, qreal fillAlpha = 0.12,
              QWidget *parent = nullptr);
// Empties the clipboard and puts the text on it as plain text.
void copyPlainText(const QString &text);
// Removes and deletes every item of the layout.
using orv::clearLayout;

} // namespace orv::AgentViewKit
