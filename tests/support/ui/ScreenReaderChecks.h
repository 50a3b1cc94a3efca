#pragma once
// What a screen reader would read badly under a widget. The buttons announced without a
// name: no accessible name and no text; those with an icon whether shown or not, the
// others (a card drawn by its children) when shown. The labels whose accessible name
// breaks a sentence with a line break (a paragraph's blank line is fine). Each is described by its
// class, object name, tooltip and the chain of its parents' names, so a failure says
// which button to name. Header-only, for the widget tests.
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace orv::test {

inline QString describeButton(const QAbstractButton *button)
{
    QStringList chain;
    for (const QWidget *w = button->parentWidget(); w && chain.size() < 6; w = w->parentWidget()) {
        const QString name = w->objectName();
        chain << (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name);
    }
    const QString symbol = button->property("symbol").toString();
    return QString::fromLatin1(button->metaObject()->className()) + u'#' + button->objectName() +
           (symbol.isEmpty() ? QString() : QStringLiteral(" symbol=") + symbol) + QStringLiteral(" tip=\"") +
           button->toolTip() + QStringLiteral("\" in ") + chain.join(QStringLiteral(" < "));
}

// `skipUnder` leaves out the buttons inside the widgets it accepts.
inline QStringList namelessButtons(const QWidget *root, const std::function<bool(const QWidget *)> &skipUnder = {})
{
    QStringList found;
    const auto skipped = [&](const QWidget *button) {
        for (const QWidget *w = button->parentWidget(); skipUnder && w && w != root; w = w->parentWidget()) {
            if (skipUnder(w))
                return true;
        }
        return false;
    };
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (skipped(button))
            continue;
        if (!button->text().trimmed().isEmpty() || !button->accessibleName().trimmed().isEmpty())
            continue;
        if (button->icon().isNull() && !button->isVisibleTo(root))
            continue;
        // Qt's own parts (a line edit's clear action, a tab bar's scroll arrows) name
        // themselves through their interface.
        const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        if (face && !face->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        found << describeButton(button);
    }
    return found;
}

inline QStringList brokenLabelTexts(const QWidget *root)
{
    static const QRegularExpression lineBreak(QStringLiteral("(?<!\\n)\\n(?!\\n)"));
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
        const QString said = face ? face->text(QAccessible::Name) : QString();
        if (said.contains(lineBreak))
            found << label->objectName() + QStringLiteral(": ") + said;
    }
    return found;
}

} // namespace orv::test
