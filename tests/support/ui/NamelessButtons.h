#pragma once
// The buttons under a widget that a screen reader would announce without a name: no
// accessible name and no text (an icon only), shown or not. Each is described by its
// class, object name, tooltip and the chain of its parents' names, so a failure says
// which button to name. Header-only, for the widget tests.
#include <QAbstractButton>
#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace orv::test {

inline QString describeButton(const QAbstractButton *button)
{
    QStringList chain;
    for (const QWidget *w = button->parentWidget(); w && chain.size() < 6; w = w->parentWidget()) {
        const QString name = w->objectName();
        chain << (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name);
    }
    return QString::fromLatin1(button->metaObject()->className()) + u'#' + button->objectName() + QStringLiteral(" tip=\"") +
           button->toolTip() + QStringLiteral("\" in ") + chain.join(QStringLiteral(" < "));
}

inline QStringList namelessButtons(const QWidget *root)
{
    QStringList found;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->text().trimmed().isEmpty() || !button->accessibleName().trimmed().isEmpty())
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

} // namespace orv::test
