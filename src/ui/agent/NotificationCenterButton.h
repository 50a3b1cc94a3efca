#pragma once
// The toolbar bell of the in-app inbox and its popover. The bell is "bell" while
// nothing needs the user and an orange "bell.badge.fill" otherwise; its popover lists
// every entry newest first, clears the informational ones with "Limpar avisos" and
// opens an entry with a click (the popover closes first). GUI thread.
#include "app/AgentNotificationCenter.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orv {

class NotificationCenterView : public QWidget {
    Q_OBJECT
public:
    NotificationCenterView(AgentNotificationCenter &center, std::function<void(const AgentNotification &)> onOpen,
                           QWidget *parent = nullptr);
    void rebuild();

private:
    AgentNotificationCenter &m_center;
    std::function<void(const AgentNotification &)> m_onOpen;
    QVBoxLayout *m_layout;
};

class NotificationCenterButton : public QToolButton {
    Q_OBJECT
public:
    NotificationCenterButton(AgentNotificationCenter &center, std::function<void(const AgentNotification &)> onOpen,
                             QWidget *parent = nullptr);
    bool isShowing() const { return m_popover != nullptr && m_popover->isVisible(); }
    QWidget *popover() const { return m_popover; }
    QString symbol() const { return m_symbol; }
    // Opens the popover when closed, closes it when open.
    void toggle();

private:
    void updateLook();

    AgentNotificationCenter &m_center;
    std::function<void(const AgentNotification &)> m_onOpen;
    QPointer<QWidget> m_popover;
    QString m_symbol;
};

} // namespace orv
