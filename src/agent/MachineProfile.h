#pragma once
// What the prompts say about this machine's tools and hardware: the programs looked
// for and where each was found, the processor and the memory. A profile with no
// tools and no processor text has not been collected and gives no tool block.
//
// detect() looks at this process's PATH and at /proc; any thread.
#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct MachineProfile {
    struct Tool {
        QString name;
        std::optional<QString> path; // absent: looked for and not found

        bool operator==(const Tool &) const = default;
    };

    QString chip;  // the processor's model name
    int memoryGB = 0;
    bool packageManagerAvailable = false;
    QList<Tool> tools;

    bool isCollected() const { return !tools.isEmpty() || !chip.isEmpty(); }
    // The entry of that exact name, first match.
    const Tool *tool(const QString &name) const;

    // The programs the prompts ask about, looked up on PATH now (a program installed
    // by a plan shows at the next request); the processor and memory read once.
    static MachineProfile detect();
    // The processor's "model name" and the memory of /proc/cpuinfo and /proc/meminfo
    // text, in whole GB (rounded).
    static QString chipFrom(const QByteArray &cpuinfo);
    static int memoryGBFrom(const QByteArray &meminfo);

    bool operator==(const MachineProfile &) const = default;
};

} // namespace orv
