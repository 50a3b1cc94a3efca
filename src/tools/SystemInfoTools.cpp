// The tools that report on the machine: system, disks, processes, network, battery.
// Facts come from /proc, /sys and /etc/os-release (read under the executor's system
// root, so that tests can give their own), the rest from the usual programs.
#include "platform/SystemFacts.h"
#include "tools/NativeTools.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cmath>
#include <thread>

namespace orv::NativeTools {

namespace {

// An unreadable file and an empty one both give an empty string, which callers take as the cue for
// their fallback.
QString readText(const Context &c, const QString &absolute)
{
    QFile file(c.systemPath(absolute));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Returns the first line whose trimmed name equals the key. Lines without the separator, or
// starting with it, are skipped. Only the first separator splits, so the value may hold more of
// them: "MemTotal:   16384000 kB" gives "16384000 kB".
std::optional<QString> fieldOf(const QString &text, const QString &key, QChar separator)
{
    for (const QString &line : text.split(u'\n')) {
        const qsizetype at = line.indexOf(separator);
        if (at > 0 && line.left(at).trimmed() == key)
            return line.mid(at + 1).trimmed();
    }
    return std::nullopt;
}

QString osBlock(const Context &c)
{
    QString release = readText(c, QStringLiteral("/etc/os-release"));
    // os-release may live in either place; the copy in /etc wins when it has content.
    if (release.isEmpty())
        release = readText(c, QStringLiteral("/usr/lib/os-release"));
    const QString name = SystemFacts::prettyName(release.toUtf8()).value_or(QStringLiteral("Linux"));
    const QString kernel = readText(c, QStringLiteral("/proc/sys/kernel/osrelease")).trimmed();
    QString block = QStringLiteral("=== Linux ===\nSistema: ") + name + u'\n';
    if (!kernel.isEmpty())
        block += QStringLiteral("Kernel: ") + kernel + u'\n';
    block += QStringLiteral("Arquitetura: ") + QSysInfo::currentCpuArchitecture();
    return block;
}

// Counts the "processor" lines, one for each logical CPU on common platforms, and takes the brand
// from the first non-empty value among three keys, since architectures name that line differently.
QString cpuBlock(const Context &c)
{
    const QString info = readText(c, QStringLiteral("/proc/cpuinfo"));
    QString brand;
    int processors = 0;
    for (const QString &line : info.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        if (key == u"processor")
            ++processors;
        else if (brand.isEmpty() && (key == u"model name" || key == u"Hardware" || key == u"cpu model"))
            brand = line.mid(colon + 1).trimmed();
    }
    if (brand.isEmpty())
        brand = QSysInfo::currentCpuArchitecture();
    // Some layouts have no "processor" line that matches, so the count then comes from the C++
    // runtime.
    if (processors == 0)
        processors = int(std::thread::hardware_concurrency());
    return QStringLiteral("CPU: ") + brand + QStringLiteral(" (") + QString::number(processors) + QStringLiteral(" cores)");
}

QStringList memoryBlocks(const Context &c)
{
    const QString meminfo = readText(c, QStringLiteral("/proc/meminfo"));
    QStringList blocks;
    const QString total = fieldOf(meminfo, QStringLiteral("MemTotal"), u':').value_or(QString());
    bool ok = false;
    // MemTotal is in KiB, so 16384000 becomes 16384000 * 1024 / 1073741824 = 15.625, shown as
    // "15.6 GB". If the field is missing or not a number, the RAM line is left out and the raw
    // meminfo block still follows.
    const qulonglong kib = total.section(u' ', 0, 0).toULongLong(&ok);
    if (ok)
        blocks.append(QStringLiteral("Memória RAM: ") + QString::asprintf("%.1f", double(kib) * 1024.0 / 1073741824.0)
                      + QStringLiteral(" GB"));
    const QStringList lines = meminfo.split(u'\n').mid(0, 10);
    blocks.append(QStringLiteral("meminfo:\n") + lines.join(u'\n'));
    return blocks;
}

QString uptimeBlock(const Context &c)
{
    const QString up = readText(c, QStringLiteral("/proc/uptime")).section(u' ', 0, 0);
    bool ok = false;
    // The first field is seconds since boot, with the fraction dropped. For example 93784.52 gives
    // 1 day, 2 hours and 3 minutes, shown as "1 dia(s), 2:03".
    const qint64 seconds = qint64(up.toDouble(&ok));
    QString text;
    if (ok) {
        const qint64 days = seconds / 86400, hours = (seconds % 86400) / 3600, minutes = (seconds % 3600) / 60;
        if (days > 0)
            text = QString::number(days) + QStringLiteral(" dia(s), ");
        text += QString::asprintf("%lld:%02lld", hours, minutes);
    }
    // Only the three averages are kept from the line. An unreadable file splits into a single
    // empty piece, so the size check leaves the load out.
    const QStringList load = readText(c, QStringLiteral("/proc/loadavg")).split(u' ').mid(0, 3);
    if (load.size() == 3)
        text += QStringLiteral(", carga média: ") + load.join(QStringLiteral(", "));
    return QStringLiteral("Uptime: ") + (text.isEmpty() ? QStringLiteral("indisponível") : text);
}

QString hostnameBlock(const Context &c)
{
    QString name = readText(c, QStringLiteral("/proc/sys/kernel/hostname")).trimmed();
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    return QStringLiteral("Hostname: ") + name;
}

// Takes a folder already resolved under the system root, so it must not go through systemPath
// again. A missing attribute reads as empty, which the battery code turns into 0 for numbers.
QString readSupply(const QString &folder, const char *file)
{
    QFile f(folder + u'/' + QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString statusText(const QString &status)
{
    if (status == u"Charging")
        return QStringLiteral("carregando");
    if (status == u"Discharging")
        return QStringLiteral("descarregando");
    if (status == u"Full")
        return QStringLiteral("carregada");
    if (status == u"Not charging")
        return QStringLiteral("sem carregar");
    return QStringLiteral("estado desconhecido");
}

// Rounds to whole minutes before splitting, so the minutes part never reaches 60: 1.999 hours is
// 119.94 minutes, rounded to 120 and shown as "2:00".
QString duration(double hours)
{
    const qint64 minutes = qint64(std::llround(hours * 60));
    return QString::asprintf("%lld:%02lld", minutes / 60, minutes % 60);
}

} // namespace

// Takes a comma-separated list, in any case, with absent meaning "all". Blocks come out in the
// fixed order below, not the order asked for; unknown names are ignored, and a list with no known
// name gives an empty text.
Answer getSystemInfo(Context &c, const std::optional<QString> &sections)
{
    QSet<QString> pieces;
    for (const QString &piece : sections.value_or(QStringLiteral("all")).toLower().split(u',', Qt::SkipEmptyParts)) {
        QString p = piece;
        while (!p.isEmpty() && (p.front() == u' ' || p.front() == u'\t'))
            p.remove(0, 1);
        while (!p.isEmpty() && (p.back() == u' ' || p.back() == u'\t'))
            p.chop(1);
        pieces.insert(p);
    }
    const bool all = pieces.contains(QStringLiteral("all"));
    auto wants = [&](const char *name) { return all || pieces.contains(QString::fromLatin1(name)); };
    QStringList blocks;
    if (wants("os"))
        blocks.append(osBlock(c));
    if (wants("hostname"))
        blocks.append(hostnameBlock(c));
    if (wants("cpu"))
        blocks.append(cpuBlock(c));
    if (wants("memory"))
        blocks.append(memoryBlocks(c));
    if (wants("uptime"))
        blocks.append(uptimeBlock(c));
    return Answer::ok(blocks.join(QStringLiteral("\n\n")));
}

Answer getDiskUsage(Context &c, const std::optional<QString> &path)
{
    if (path && !path->isEmpty()) {
        // Quoting keeps the path one shell word, and the "--" before it stops a path starting with
        // a dash from being read as an option. The pipe binds tighter than "&&", so head and the
        // silenced errors apply to du alone, which runs only if df succeeds.
        const QString p = ToolArguments::shellQuoted(*path);
        return Answer::ok(c.shell(QStringLiteral("df -h -- ") + p + QStringLiteral(" && echo '---' && du -sh -- ") + p
                                  + QStringLiteral(" 2>/dev/null | head -20")));
    }
    return Answer::ok(c.shell(QStringLiteral("df -h")));
}

Answer getProcessList(Context &c, const std::optional<QString> &sortBy, const std::optional<QString> &limit)
{
    // An absent or unreadable limit becomes 15, and a negative one becomes 0.
    const qint64 count = std::clamp<qint64>(ToolArguments::parseInteger(limit.value_or(QString())).value_or(15), 0, 100000);
    // The leading minus sorts from highest to lowest. Anything other than "memory" sorts by CPU.
    const QString column = sortBy && *sortBy == u"memory" ? QStringLiteral("-%mem") : QStringLiteral("-%cpu");
    // One line more than the count, because ps prints a header first: 15 processes need "head -n
    // 16".
    return Answer::ok(c.shell(QStringLiteral("ps aux --sort=") + column + QStringLiteral(" | head -n ")
                              + QString::number(count + 1)));
}

Answer getNetworkInfo(Context &c, bool checkConnectivity)
{
    QString text = c.shell(QStringLiteral("ip -brief address 2>&1 | head -30"));
    text += QStringLiteral("\n\n=== DNS ===\n")
        + c.shell(QStringLiteral("grep -E '^(nameserver|search|domain)' /etc/resolv.conf 2>&1 | head -20"));
    text += QStringLiteral("\n\n=== Gateway ===\n") + c.shell(QStringLiteral("ip route show default 2>&1 | head -5"));
    // Sends a single packet and waits up to 3 seconds for the reply; tail keeps just ping's
    // closing lines.
    if (checkConnectivity)
        text += QStringLiteral("\n\n=== Conectividade ===\n")
            + c.shell(QStringLiteral("ping -c 1 -W 3 ") + ToolArguments::shellQuoted(c.environment.connectivityProbe)
                      + QStringLiteral(" 2>&1 | tail -2"));
    return Answer::ok(text);
}

// Sorts the entries of the power supply folder by their "type" attribute: batteries get capacity,
// health and time estimates, other types only whether they are online, and entries without a type
// are skipped.
Answer getBatteryStatus(Context &c)
{
    const QString base = c.systemPath(QStringLiteral("/sys/class/power_supply"));
    QStringList batteries, supplies;
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString folder = base + u'/' + name;
        const QString type = readSupply(folder, "type");
        if (type == u"Battery") {
            QString line = name + QStringLiteral(": ");
            const QString capacity = readSupply(folder, "capacity");
            line += (capacity.isEmpty() ? QStringLiteral("?") : capacity) + QStringLiteral("%, ")
                + statusText(readSupply(folder, "status"));
            const QString cycles = readSupply(folder, "cycle_count");
            if (!cycles.isEmpty() && cycles != u"0")
                line += QStringLiteral("\nCiclos: ") + cycles;
            // Drivers report a battery either as energy or as charge. Energy is tried first, and
            // charge follows when no full energy value is found.
            for (const char *unit : {"energy", "charge"}) {
                const double full = readSupply(folder, QByteArray(unit).append("_full").constData()).toDouble();
                const double design = readSupply(folder, QByteArray(unit).append("_full_design").constData()).toDouble();
                const double now = readSupply(folder, QByteArray(unit).append("_now").constData()).toDouble();
                // The rate must match the quantity: energy over power, or charge over current,
                // both give hours.
                const double rate = readSupply(folder, unit == QByteArrayView("energy") ? "power_now" : "current_now")
                                        .toDouble();
                // Health is the present full capacity against the design one: 45 of 50 gives 90%.
                // The check on design also avoids a division by zero.
                if (full > 0 && design > 0)
                    line += QStringLiteral("\nSaúde: ") + QString::number(qRound(100.0 * full / design))
                        + QStringLiteral("%");
                const QString status = readSupply(folder, "status");
                // With 30 left and a rate of 12, 30 / 12 = 2.5 hours, shown as "2:30". A zero rate
                // gives no estimate.
                if (rate > 0 && now > 0 && status == u"Discharging")
                    line += QStringLiteral("\nTempo restante: ") + duration(now / rate);
                else if (rate > 0 && full > now && status == u"Charging")
                    line += QStringLiteral("\nTempo até carregar: ") + duration((full - now) / rate);
                // Stops at the first family with a full value, so a battery reporting both does
                // not get its health and time lines twice.
                if (full > 0)
                    break;
            }
            batteries.append(line);
        } else if (!type.isEmpty()) {
            // Only "1" counts as connected; any other value, or none, shows as disconnected.
            const QString online = readSupply(folder, "online");
            supplies.append(name + QStringLiteral(" (") + type + QStringLiteral("): ")
                            + (online == u"1" ? QStringLiteral("conectado") : QStringLiteral("desconectado")));
        }
    }
    return Answer::ok(QStringLiteral("=== Battery ===\n")
                      + (batteries.isEmpty() ? QStringLiteral("Nenhuma bateria encontrada.") : batteries.join(u'\n'))
                      + QStringLiteral("\n\n=== Power Details ===\n")
                      + (supplies.isEmpty() ? QStringLiteral("Nenhuma fonte de energia externa informada.")
                                            : supplies.join(u'\n')));
}

} // namespace orv::NativeTools
