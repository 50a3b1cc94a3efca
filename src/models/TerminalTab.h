#pragma once
#include "models/ApprovalMode.h"
#include "models/MosaicNode.h"
#include "models/ProviderType.h"
#include "models/TabMode.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

// One tab of the main window, a plain value. Changing a tab means writing the
// changed copy back through the application state.
struct TerminalTab {
    QUuid id;
    QString title;
    QString currentDirectory;
    ProviderType provider = ProviderType::ollama;
    QString model;
    ApprovalMode approvalMode = ApprovalMode::riskBased;
    TabMode tabMode = TabMode::terminal;
    std::optional<MosaicNode> mosaicLayout;
    bool isPinned = false;
    std::optional<QString> editorFilePath;

    // Tabs are the same tab when their ids are equal; no other field takes part.
    bool operator==(const TerminalTab &o) const { return id == o.id; }
};

} // namespace orv
