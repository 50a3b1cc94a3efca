#include "safety/RiskClassifier.h"

#include "safety/CommandEffectAnalyzer.h"
#include "safety/ShellCommandParser.h"

#include <QHash>

#include <array>

namespace orv {

namespace {

using namespace Qt::StringLiterals;

// The command tables. Rows are one to three words; each macOS command keeps its row and
// its Linux counterparts stand in the same class.
constexpr std::array kReadOnlyRows = {
    u"ls", u"pwd", u"whoami", u"df", u"du", u"ps", u"top", u"vm_stat", u"uptime", u"ping", u"traceroute", u"lsof",
    u"ifconfig", u"netstat", u"sw_vers", u"system_profiler", u"cat", u"head", u"tail", u"wc", u"file", u"which",
    u"where", u"echo", u"date", u"cal", u"hostname", u"uname", u"sysctl", u"pmset", u"ioreg", u"mount", u"dig",
    u"nslookup", u"mdfind", u"mdls", u"dscacheutil", u"id", u"groups", u"env", u"printenv", u"security", u"spctl",
    u"csrutil", u"xcode-select", u"xcrun",
    u"defaults read", u"diskutil list", u"launchctl list", u"softwareupdate --list",
    // Linux
    u"free", u"vmstat", u"htop", u"tracepath", u"ip", u"ss", u"lsb_release", u"lshw", u"inxi", u"hwinfo", u"lscpu",
    u"lsblk", u"lspci", u"lsusb", u"upower", u"findmnt", u"locate", u"plocate", u"stat", u"getent", u"secret-tool",
    u"sestatus", u"aa-status", u"nproc", u"host",
    u"hostnamectl status", u"gsettings get", u"dconf read", u"systemctl status", u"systemctl list-units",
    u"systemctl is-active", u"systemctl is-enabled", u"xdg-mime query",
};
constexpr std::array kLowRows = {
    u"mkdir", u"touch", u"open", u"pbcopy", u"pbpaste", u"say", u"afplay", u"screencapture", u"tee", u"sort",
    u"grep", u"awk", u"sed", u"tr", u"cut", u"uniq", u"jq",
    u"defaults read", u"brew search", u"brew list", u"brew info", u"pip list", u"npm list", u"gem list",
    u"cargo search",
    // Linux
    u"xdg-open", u"xclip", u"xsel", u"wl-copy", u"wl-paste", u"espeak", u"spd-say", u"paplay", u"aplay", u"scrot",
    u"gnome-screenshot",
    u"apt list", u"apt search", u"apt show", u"apt-cache search", u"apt-cache show", u"apt-cache policy",
    u"dpkg -l", u"dpkg -L", u"dpkg -s", u"snap list", u"flatpak list", u"pip3 list", u"dnf list", u"dnf search",
};
constexpr std::array kMediumRows = {
    u"kill", u"brew", u"pip", u"pip3", u"npm", u"yarn", u"gem", u"cargo", u"cp", u"ln", u"zip", u"unzip", u"tar",
    u"xattr", u"ditto", u"curl", u"wget", u"softwareupdate", u"mas", u"git",
    u"defaults write", u"launchctl unload", u"brew services stop", u"brew install", u"brew uninstall",
    u"brew services start",
    // Linux
    u"apt", u"apt-get", u"dpkg", u"snap", u"flatpak", u"dnf", u"yum", u"pacman", u"zypper", u"pipx", u"fwupdmgr",
    u"setfattr", u"rsync", u"pkill", u"killall",
    u"gsettings set", u"dconf write", u"systemctl stop", u"systemctl start", u"systemctl restart",
    u"systemctl enable", u"systemctl disable", u"secret-tool store", u"secret-tool clear",
};
constexpr std::array kHighRows = {
    u"rm", u"mv", u"chmod", u"chown", u"networksetup", u"scutil", u"hdiutil", u"sudo", u"osascript", u"csrutil",
    u"kill -9", u"launchctl remove", u"docker system prune",
    // Linux
    u"nmcli", u"hostnamectl", u"losetup", u"udisksctl", u"doas", u"pkexec", u"su", u"run0", u"xdotool",
    u"setenforce", u"chgrp", u"shred", u"systemctl mask", u"docker volume prune",
};

// Lowered before use, so the comparison ignores case.
constexpr std::array kBlockedPhrases = {
    u"rm -rf /", u"rm -rf ~", u"rm -rf /*", u"rm -rf ~/", u"diskutil erase", u"diskutil eraseDisk", u"mkfs",
    u"dd if=", u":(){ :|:& };:", u"> /dev/sda", u"mv / ", u"chmod -R 777 /", u"yes | rm", u"sudo rm -rf",
};
constexpr std::array kPrivilegedPatterns = {
    u"sudo rm -rf", u"sudo dd", u"sudo mkfs", u"sudo diskutil erase", u"sudo mv /", u"sudo chmod -R 777",
};
// The words that start a line run with privileges, sudo's Linux twins beside it.
constexpr std::array kPrivilegePrefixes = {u"sudo", u"doas", u"pkexec", u"run0"};

// Block devices: writing to one by redirection destroys the file system on it.
constexpr std::array kDevicePrefixes = {u"/dev/sd",  u"/dev/hd", u"/dev/vd",   u"/dev/xvd",    u"/dev/nvme",
                                        u"/dev/mmcblk", u"/dev/disk", u"/dev/dm-", u"/dev/md", u"/dev/mapper/",
                                        u"/dev/mem", u"/dev/kmem", u"/dev/port", u"/dev/loop"};

struct Tables {
    QHash<QString, RiskLevel> rows; // the first class that lists a row keeps it
    QStringList blocked;
    QStringList privileged;
};

const Tables &tables()
{
    // Built once; a function-local static is safe against concurrent first use.
    static const Tables t = [] {
        Tables out;
        auto add = [&out](const auto &rows, RiskLevel level) {
            for (const char16_t *row : rows)
                out.rows.insert(QString::fromUtf16(row), out.rows.value(QString::fromUtf16(row), level));
        };
        // A row listed in two classes keeps the first (csrutil stays readOnly).
        add(kReadOnlyRows, RiskLevel::readOnly);
        add(kLowRows, RiskLevel::low);
        add(kMediumRows, RiskLevel::medium);
        add(kHighRows, RiskLevel::high);
        for (const char16_t *phrase : kBlockedPhrases)
            out.blocked.append(QString::fromUtf16(phrase).toLower());
        for (const char16_t *pattern : kPrivilegedPatterns) {
            const QString lowered = QString::fromUtf16(pattern).toLower();
            for (const char16_t *prefix : kPrivilegePrefixes)
                out.privileged.append(QString::fromUtf16(prefix) + lowered.sliced(4));
        }
        return out;
    }();
    return t;
}

bool isDevice(const QString &target)
{
    for (const char16_t *prefix : kDevicePrefixes) {
        if (target.startsWith(QStringView(prefix)))
            return true;
    }
    return false;
}

bool beginsWithPrivilege(const QString &lowered)
{
    for (const char16_t *prefix : kPrivilegePrefixes) {
        if (lowered.startsWith(QStringView(prefix)))
            return true;
    }
    return false;
}

} // namespace

RiskLevel RiskClassifier::tableRisk(const QString &executable, const QStringList &arguments)
{
    const QHash<QString, RiskLevel> &rows = tables().rows;
    // Longest row first: "kill -9" before "kill".
    for (qsizetype words = qMin<qsizetype>(3, arguments.size() + 1); words >= 2; --words) {
        QString key = executable;
        for (qsizetype k = 0; k < words - 1; ++k)
            key += u' ' + arguments[k];
        const auto it = rows.constFind(key);
        if (it != rows.cend())
            return *it;
    }
    return rows.value(executable, RiskLevel::medium);
}

RiskLevel RiskClassifier::classify(const QString &command) const
{
    const Tables &t = tables();
    const QString trimmed = command.trimmed();
    const QString lowered = trimmed.toLower();
    const ParsedLine line = ShellCommandParser::parse(trimmed);

    if (CommandEffectAnalyzer::analyze(line, trimmed).isIrreversible)
        return RiskLevel::blocked;
    for (const QString &phrase : t.blocked) {
        if (lowered.contains(phrase))
            return RiskLevel::blocked;
    }
    if (beginsWithPrivilege(lowered)) {
        for (const QString &pattern : t.privileged) {
            if (lowered.contains(pattern))
                return RiskLevel::blocked;
        }
    }
    if ((lowered.contains(u"curl") || lowered.contains(u"wget")) && lowered.contains(u"| bash"))
        return RiskLevel::blocked;

    const QList<CommandEffectAnalyzer::Write> writes = CommandEffectAnalyzer::writes(line);
    for (const CommandEffectAnalyzer::Write &w : writes) {
        if (isDevice(w.target))
            return RiskLevel::blocked;
    }
    // A line that starts with a privilege word is high, whatever follows.
    RiskLevel risk = beginsWithPrivilege(lowered) ? RiskLevel::high : RiskLevel::readOnly;
    if (line.commands.isEmpty() && writes.isEmpty())
        return qMax(risk, RiskLevel::medium);

    for (const ParsedCommand &parsed : line.commands) {
        const UnwrappedCommand u = ShellCommandParser::unwrap(parsed);
        RiskLevel level = tableRisk(u.command.executable, u.command.arguments);
        if (u.privileged)
            level = qMax(level, RiskLevel::high);
        risk = qMax(risk, level);
    }
    // What a line writes counts as much as what it runs: `echo x > ~/.bashrc` is no read.
    for (const CommandEffectAnalyzer::Write &w : writes) {
        RiskLevel level = w.truncates ? RiskLevel::medium : RiskLevel::low;
        if (CommandEffectAnalyzer::isSystemPath(w.target))
            level = RiskLevel::high;
        risk = qMax(risk, level);
    }
    // Nesting deeper than the parser reads hides commands from it.
    if (line.tooDeep)
        risk = qMax(risk, RiskLevel::high);
    return risk;
}

} // namespace orv
