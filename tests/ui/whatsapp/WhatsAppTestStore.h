#pragma once
// A WhatsApp store for view tests: a real installer and bridge service in a temporary
// folder, with no bridge sources and no Node.js, so the bridge never runs and every
// bridge command fails as "not connected".
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "support/InMemorySecretStore.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"

#include <QTemporaryDir>

namespace orv::test {

struct WhatsAppTestStore {
    WhatsAppInstaller::Config installerConfig()
    {
        WhatsAppInstaller::Config c;
        c.config = &config;
        c.dataDir = dir.filePath(QStringLiteral("whatsapp"));
        c.runtimeDir = dir.filePath(QStringLiteral("whatsapp/runtime"));
        c.sourceCandidates = {dir.filePath(QStringLiteral("no-sources"))};
        c.pathVariable = dir.filePath(QStringLiteral("no-bin"));
        return c;
    }
    WhatsAppBridgeService::Config bridgeConfig()
    {
        WhatsAppBridgeService::Config c;
        c.nodePath = [] { return std::optional<QString>(); };
        c.dataDir = dir.filePath(QStringLiteral("whatsapp"));
        c.runtimeDir = dir.filePath(QStringLiteral("whatsapp/runtime"));
        return c;
    }

    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    WhatsAppInstaller installer{installerConfig()};
    WhatsAppStore store{std::make_unique<WhatsAppBridgeService>(bridgeConfig()), installer};
};

} // namespace orv::test
