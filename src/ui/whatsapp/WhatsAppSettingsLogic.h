#pragma once
// What the WhatsApp settings pane shows, from the switch and the installer's stage:
// which cards stand, the installation card's row, the four stage pills and the label a
// new account gets. Pure; any thread.
#include "whatsapp/WhatsAppInstaller.h"

#include <QList>
#include <QString>

namespace orv::WhatsAppSettingsLogic {

// 1: the switch only; 2: and the installation; 4: and accounts and bridge status.
int visibleCards(bool enabled, const WhatsAppInstaller::Stage &stage);

// Whether the installer stands at `given` or past it, in the order checkingNode,
// copyingSource, installingDeps, building, ready; outside that order (idle, failed)
// whether it is ready.
bool stageReached(const WhatsAppInstaller::Stage &current, WhatsAppInstaller::Stage::Kind given);

enum class PillState { waiting, active, done };
struct Pill {
    QString label;
    PillState state = PillState::waiting;
};
QList<Pill> stagePills(const WhatsAppInstaller::Stage &current);

struct InstallCard {
    enum class Kind { row, working };
    Kind kind = Kind::row;
    QString symbol;
    enum class Tint { secondary, green, red } tint = Tint::secondary;
    QString title;
    QString subtitle;
    QString button; // "Instalar agora", "Reinstalar", "Tentar novamente"; working: "Cancelar"
    bool showNodeHelp = false;
};
InstallCard installCard(const WhatsAppInstaller::Stage &stage, const QString &runtimeDir);

// "WhatsApp" for a blank label; otherwise the label exactly as typed.
QString accountLabel(const QString &typed);

} // namespace orv::WhatsAppSettingsLogic
