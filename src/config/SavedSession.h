#pragma once
// The records of session_tabs.json and sidebar_state.json.
#include "models/MosaicNode.h"
#include "models/TerminalTab.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

// One saved tab. The enumerations stay raw text here: an unknown word does not make
// the file unreadable and is only resolved by toTerminalTab().
struct SavedTab {
    std::optional<QUuid> id;
    QString title;
    QString currentDirectory;
    QString provider;
    QString model;
    QString approvalMode;
    QString tabMode;
    bool isPinned = false;
    std::optional<MosaicNode> mosaicLayout;
    std::optional<QString> editorFilePath;

    QJsonObject toJson() const;
    static std::optional<SavedTab> fromJson(const QJsonValue &value);

    // Unknown provider → ollama, approval mode → riskBased, tab mode → terminal;
    // a missing id becomes a new random one.
    TerminalTab toTerminalTab() const;
};

struct SavedSession {
    QList<SavedTab> tabs;
    std::optional<qint64> activeTabIndex;
    std::optional<QUuid> activeTabId;

    QJsonObject toJson() const;
    static std::optional<SavedSession> fromJson(const QJsonValue &value);
};

// The explorer sidebar's folder tree state.
struct SidebarState {
    QStringList expandedFolders;
    double sidebarWidth = 0;
    QString rootPath;

    bool operator==(const SidebarState &) const = default;

    QJsonObject toJson() const;
    static std::optional<SidebarState> fromJson(const QJsonValue &value);
};

} // namespace orv
