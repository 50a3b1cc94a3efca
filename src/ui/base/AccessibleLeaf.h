#pragma once
// The part every interface of a painted row or cell shares: it stands for no widget or
// object of its own, has no children and keeps no text a reader could set. A row or
// cell adds its text, place, state and parent. GUI thread.
#include <QAccessibleInterface>
#include <QWidget>

namespace orv {

class AccessibleLeaf : public QAccessibleInterface {
public:
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
};

// A row's or cell's rectangle, given in the coordinates of the widget it is painted on,
// where a reader wants it: on screen.
inline QRect accessibleOnScreen(const QWidget *surface, const QRect &local)
{
    return QRect(surface->mapToGlobal(local.topLeft()), local.size());
}

} // namespace orv
