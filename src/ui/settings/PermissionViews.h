#pragma once
// The permissions as the settings' "Permissões" pane and the first-run screen show
// them: one card per permission (symbol, name, one line, and "OK" or its button), and
// the pane around the cards (status, quick actions, the onboarding reset).
#include "integration/PermissionsManager.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace orv {

class PermissionRowView : public QWidget {
    Q_OBJECT
public:
    PermissionRowView(const PermissionItem &item, std::function<void()> onAction, QWidget *parent = nullptr);

    // The button's text ("Corrigir", "Abrir Config.", "Permitir"); empty when the row
    // shows "OK" or does not apply.
    static QString badgeText(const PermissionItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PermissionStatus m_status;
};

// What a row's button does, shared by the pane and the first-run screen.
void runPermissionAction(PermissionsManager &manager, const PermissionItem &item);

// Fills `column` with one row per permission (clearing what was there).
void fillPermissionRows(QVBoxLayout *column, PermissionsManager &manager);

class PermissionsPaneView : public QWidget {
    Q_OBJECT
public:
    explicit PermissionsPaneView(PermissionsManager &manager, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    PermissionsManager &m_manager;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_checking = nullptr;
    QWidget *m_resetConfirmed = nullptr;
};

} // namespace orv
