#pragma once
// The cached profile of the machine and its developer tools, as the prompt blocks and
// the personalisation pane read it. The service that collects it fills these records.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct SystemProfile {
    struct Hardware {
        QString model;
        QString chip;
        QString architecture;
        int physicalCores = 0;
        int logicalCores = 0;
        int memoryGB = 0;
        QString hostname;
    };
    struct OperatingSystem {
        QString name;
        QString version;
        QString build;
        QString locale;
        QString timezone;
    };
    struct ShellEnvironment {
        QString defaultShell;
        bool pathHasHomebrew = false;
        std::optional<QString> defaultEditor;
    };
    struct DetectedTool {
        enum class Category { runtime, devops, cloud, editor, shell, database, versionControl };
        QString name;
        std::optional<QString> path;
        std::optional<QString> version;
        Category category = Category::runtime;
    };
    struct PackageManager {
        QString name;
        std::optional<QString> version;
        int packagesCount = 0;
        QStringList topPackages;
    };

    Hardware hardware;
    OperatingSystem os;
    ShellEnvironment shellEnv;
    QList<DetectedTool> tools;
    QList<PackageManager> packageManagers;
    QDateTime collectedAt;

    // The tools found with a path, in stored order.
    QList<DetectedTool> installedTools() const
    {
        QList<DetectedTool> out;
        for (const DetectedTool &t : tools) {
            if (t.path)
                out.append(t);
        }
        return out;
    }
    // A profile with no tools and no chip has not been collected yet.
    bool isCollected() const { return !tools.isEmpty() || !hardware.chip.isEmpty(); }
};

} // namespace orv
