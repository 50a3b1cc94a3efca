/*
 * Collects the processor name, the memory and the location of a fixed list of programs into one
 * profile. detect() feeds /proc text to the two parsers once per process, while the programs are
 * searched for again at each call.
 */
#include "agent/MachineProfile.h"

#include "platform/SystemFacts.h"

#include <QFile>
#include <QStandardPaths>

#include <cmath>

namespace orv {

using namespace Qt::StringLiterals;

namespace {

QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report size 0; read() stops at their real end.
    return file.read(256 * 1024);
}

} // namespace

// The pointer refers into `tools` and dies with the profile or a change to the list. Null means
// the name was not looked for; a program not found still has an entry, without a path.
const MachineProfile::Tool *MachineProfile::tool(const QString &name) const
{
    for (const Tool &t : tools) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

QString MachineProfile::chipFrom(const QByteArray &cpuinfo)
{
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        // The key is padded before the colon, hence the trim. The first processor's entry answers
        // for the whole machine.
        if (line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}

int MachineProfile::memoryGBFrom(const QByteArray &meminfo)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        // Skips the 9 characters of "MemTotal:" and takes the number before the unit.
        const QList<QByteArray> fields = line.mid(9).simplified().split(' ');
        bool ok = false;
        const double kib = fields.value(0).toDouble(&ok);
        if (!ok)
            return 0;
        // 16303428 kB gives 15.55, so 16; under half a GB rounds to 0, the same as unreadable.
        return int(std::lround(kib / (1024.0 * 1024.0)));
    }
    return 0;
}

MachineProfile MachineProfile::detect()
{
    // A failed read is also kept until the process ends.
    static const QString chip = chipFrom(readSmallFile("/proc/cpuinfo"));
    static const int memoryGB = memoryGBFrom(readSmallFile("/proc/meminfo"));

    // The tools of the tool block and of the pre-plan hint's keywords.
    static const char *const names[] = {"ollama", "ffmpeg", "git", "node", "python3", "docker", "jq",
                                        "brew",   "npm",    "pip"};
    MachineProfile profile;
    profile.chip = chip;
    profile.memoryGB = memoryGB;
    profile.packageManagerAvailable = SystemFacts::packageManager().has_value();
    for (const char *name : names) {
        const QString program = QString::fromLatin1(name);
        const QString path = QStandardPaths::findExecutable(program);
        profile.tools.append({program, path.isEmpty() ? std::nullopt : std::optional(path)});
    }
    return profile;
}

} // namespace orv
