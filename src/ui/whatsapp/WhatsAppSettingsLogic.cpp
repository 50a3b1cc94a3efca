#include "ui/whatsapp/WhatsAppSettingsLogic.h"

using namespace Qt::StringLiterals;

namespace orv::WhatsAppSettingsLogic {

using Kind = WhatsAppInstaller::Stage::Kind;

namespace {

// The position of a stage in the installation's order; -1 outside it.
int installOrder(Kind kind)
{
    switch (kind) {
    case Kind::checkingNode: return 0;
    case Kind::copyingSource: return 1;
    case Kind::installingDeps: return 2;
    case Kind::building: return 3;
    case Kind::ready: return 4;
    case Kind::idle:
    case Kind::failed: return -1;
    }
    return -1;
}

} // namespace

int visibleCards(bool enabled, const WhatsAppInstaller::Stage &stage)
{
    if (!enabled)
        return 1;
    return stage.kind == Kind::ready ? 4 : 2;
}

bool stageReached(const WhatsAppInstaller::Stage &current, Kind given)
{
    const int now = installOrder(current.kind);
    const int wanted = installOrder(given);
    if (now >= 0 && wanted >= 0)
        return now >= wanted;
    return current.kind == Kind::ready;
}

QList<Pill> stagePills(const WhatsAppInstaller::Stage &current)
{
    struct Row {
        QString label;
        Kind activeAt;
        Kind doneAt;
    };
    const Row rows[] = {{u"Node"_s, Kind::checkingNode, Kind::copyingSource},
                        {u"Fontes"_s, Kind::copyingSource, Kind::installingDeps},
                        {u"Dependências"_s, Kind::installingDeps, Kind::building},
                        {u"Build"_s, Kind::building, Kind::ready}};
    QList<Pill> pills;
    for (const Row &row : rows) {
        // Done wins over active.
        const PillState state = stageReached(current, row.doneAt) ? PillState::done
            : current.kind == row.activeAt                        ? PillState::active
                                                                  : PillState::waiting;
        pills.append({row.label, state});
    }
    return pills;
}

InstallCard installCard(const WhatsAppInstaller::Stage &stage, const QString &runtimeDir)
{
    using Tint = InstallCard::Tint;
    switch (stage.kind) {
    case Kind::idle:
        return {InstallCard::Kind::row, u"circle.dashed"_s, Tint::secondary, u"Aguardando início"_s,
                u"Aguardando para instalar o bridge."_s, u"Instalar agora"_s, false};
    case Kind::ready:
        return {InstallCard::Kind::row, u"checkmark.seal.fill"_s, Tint::green, u"Bridge instalado"_s,
                u"Pronto para parear contas. Localização: "_s + runtimeDir, u"Reinstalar"_s, false};
    case Kind::failed:
        return {InstallCard::Kind::row,
                u"exclamationmark.triangle.fill"_s,
                Tint::red,
                u"Falha na instalação"_s,
                stage.failure,
                u"Tentar novamente"_s,
                stage.failure.contains(u"node"_s, Qt::CaseInsensitive)};
    case Kind::checkingNode:
    case Kind::copyingSource:
    case Kind::installingDeps:
    case Kind::building:
        return {InstallCard::Kind::working, {}, Tint::secondary, stage.description(), {}, u"Cancelar"_s, false};
    }
    return {};
}

QString accountLabel(const QString &typed)
{
    return typed.trimmed().isEmpty() ? u"WhatsApp"_s : typed;
}

} // namespace orv::WhatsAppSettingsLogic
