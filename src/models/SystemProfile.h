#pragma once
// The cached profile of the machine and its developer tools, as the prompt blocks and
// the personalisation pane read it. The service that collects it fills these records
// and keeps them in system_profile.json (toJson/fromJson).
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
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
        bool operator==(const Hardware &) const = default;
    };
    struct OperatingSystem {
        QString name;
        QString version;
        QString build;
        QString locale;
        QString timezone;
        bool operator==(const OperatingSystem &) const = default;
    };
    struct ShellEnvironment {
        QString defaultShell;
        bool pathHasHomebrew = false;
        std::optional<QString> defaultEditor;
        QString homePath;
        bool operator==(const ShellEnvironment &) const = default;
    };
    struct DetectedTool {
        enum class Category { runtime, devops, cloud, editor, shell, database, versionControl };
        QString name;
        std::optional<QString> path;
        std::optional<QString> version;
        Category category = Category::runtime;
        bool operator==(const DetectedTool &) const = default;
    };
    struct PackageManager {
        QString name;
        std::optional<QString> version;
        int packagesCount = 0;
        QStringList topPackages;
        bool operator==(const PackageManager &) const = default;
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

    bool operator==(const SystemProfile &) const = default;

    // The file's form: every key of a record by its field's name, optional fields left
    // out when absent, the date in ISO 8601 to the second. Reading is all or nothing:
    // a missing required key, a wrong type, an unknown category or a bad date refuse
    // the whole profile, with the reason.
    QJsonObject toJson() const;
    static std::expected<SystemProfile, QString> fromJson(const QJsonObject &object);
};

template <>
struct RawEnum<SystemProfile::DetectedTool::Category> {
    using T = SystemProfile::DetectedTool::Category;
    static constexpr std::pair<T, std::string_view> table[] = {
        {T::runtime, "runtime"}, {T::devops, "devops"},     {T::cloud, "cloud"},
        {T::editor, "editor"},   {T::shell, "shell"},       {T::database, "database"},
        {T::versionControl, "versionControl"}};
};

} // namespace orv
