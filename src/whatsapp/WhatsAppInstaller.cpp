#include "whatsapp/WhatsAppInstaller.h"

#include "config/ConfigStore.h"
#include "whatsapp/WhatsAppPaths.h"

using namespace Qt::StringLiterals;

namespace orv {

struct WhatsAppInstaller::Private {
    Config config;
    Stage stage;
    QString lastLogLine;
    std::optional<QString> nodePath;
};

QString WhatsAppInstaller::Stage::description() const
{
    switch (kind) {
    case Kind::idle: return u"Não iniciado"_s;
    case Kind::checkingNode: return u"Procurando Node.js..."_s;
    case Kind::copyingSource: return u"Copiando arquivos do bridge..."_s;
    case Kind::installingDeps: return u"Instalando dependências (pode levar 1-2 minutos)..."_s;
    case Kind::building: return u"Compilando bridge..."_s;
    case Kind::ready: return u"Pronto"_s;
    case Kind::failed: return u"Falha: "_s + failure;
    }
    return {};
}

bool WhatsAppInstaller::Stage::isBusy() const
{
    return kind == Kind::checkingNode || kind == Kind::copyingSource || kind == Kind::installingDeps
        || kind == Kind::building;
}

WhatsAppInstaller::Config WhatsAppInstaller::applicationConfig()
{
    Config c;
    c.config = &ConfigStore::shared();
    c.dataDir = WhatsAppPaths::dataDir();
    c.runtimeDir = WhatsAppPaths::runtimeDir();
    return c;
}

WhatsAppInstaller &WhatsAppInstaller::shared()
{
    static WhatsAppInstaller *instance = new WhatsAppInstaller(applicationConfig());
    return *instance;
}

WhatsAppInstaller::WhatsAppInstaller(Config config, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->config = std::move(config);
}

WhatsAppInstaller::~WhatsAppInstaller() = default;

WhatsAppInstaller::Stage WhatsAppInstaller::stage() const { return d->stage; }
QString WhatsAppInstaller::lastLogLine() const { return d->lastLogLine; }
std::optional<QString> WhatsAppInstaller::nodePath() const { return d->nodePath; }
bool WhatsAppInstaller::isRunning() const { return d->stage.isBusy(); }
bool WhatsAppInstaller::isInstalled() const { return false; }

void WhatsAppInstaller::markReady()
{
    d->stage = Stage{Stage::Kind::ready, {}};
    Q_EMIT stageChanged();
}

void WhatsAppInstaller::runInstall(bool)
{
    d->stage = Stage::failed(u"Recursos do bridge não foram encontrados no app."_s);
    Q_EMIT stageChanged();
    Q_EMIT runFinished();
}

void WhatsAppInstaller::reinstall() { runInstall(true); }
void WhatsAppInstaller::cancel() {}

} // namespace orv
