/*
 * Grades a shell command line by risk and words the reason in Portuguese. The line is parsed once
 * and first meets the rules that block it, each of which returns at once: irreversible effects,
 * blocked phrases, privileged patterns, downloads handed to bash and writes to devices. What
 * passes is judged by a Verdict that only moves upwards while commands, pipelines, embedded
 * scripts and written files are gone through in turn. Word tables give each command its starting
 * level, and rules on its arguments can raise it. Whether a secret is read travels beside the
 * level as a separate flag.
 */
#include "safety/RiskClassifier.h"

#include "safety/CommandEffectAnalyzer.h"
#include "safety/EmbeddedScripts.h"
#include "safety/SensitivePaths.h"
#include "safety/ShellCommandParser.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>

namespace orv {

namespace {

using namespace Qt::StringLiterals;

// The command tables. Rows are one to three words; each macOS command keeps its row and
// its Linux counterparts stand in the same class.
constexpr QStringView kReadOnlyRows[] = {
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
// Longer rows let a harmless subcommand sit below its program: `pip list` is low through its
// two-word row, while `pip install x` finds no longer row and falls back to `pip`, which is
// medium.
constexpr QStringView kLowRows[] = {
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
// An unlisted program is graded medium too, so a one-word row here changes only the wording of the
// reason, from unknown command to known one.
constexpr QStringView kMediumRows[] = {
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
// A two-word row can also lift one form of a command above its program: `kill -9` is here, `kill`
// alone is medium.
constexpr QStringView kHighRows[] = {
    u"rm", u"mv", u"chmod", u"chown", u"networksetup", u"scutil", u"hdiutil", u"sudo", u"osascript", u"csrutil",
    u"kill -9", u"launchctl remove", u"docker system prune",
    // Linux
    u"nmcli", u"hostnamectl", u"losetup", u"udisksctl", u"doas", u"pkexec", u"su", u"run0", u"xdotool",
    u"setenforce", u"chgrp", u"setfacl", u"shred", u"systemctl mask", u"docker volume prune",
};

// Lowered before use, so the comparison ignores case.
constexpr QStringView kBlockedPhrases[] = {
    u"rm -rf /", u"rm -rf ~", u"rm -rf /*", u"rm -rf ~/", u"diskutil erase", u"diskutil eraseDisk", u"mkfs",
    u"dd if=", u":(){ :|:& };:", u"> /dev/sda", u"mv / ", u"chmod -R 777 /", u"yes | rm", u"sudo rm -rf",
};
// Each pattern must begin with the four letters of sudo: tables() cuts them off and puts every
// privilege prefix in their place.
constexpr QStringView kPrivilegedPatterns[] = {
    u"sudo rm -rf", u"sudo dd", u"sudo mkfs", u"sudo diskutil erase", u"sudo mv /", u"sudo chmod -R 777",
};
// The words that start a line run with privileges, sudo's Linux twins beside it.
constexpr QStringView kPrivilegePrefixes[] = {u"sudo", u"doas", u"pkexec", u"run0"};

// Block devices: writing to one by redirection destroys the file system on it.
constexpr QStringView kDevicePrefixes[] = {u"/dev/sd",  u"/dev/hd", u"/dev/vd",   u"/dev/xvd",    u"/dev/nvme",
                                        u"/dev/mmcblk", u"/dev/disk", u"/dev/dm-", u"/dev/md", u"/dev/mapper/",
                                        u"/dev/mem", u"/dev/kmem", u"/dev/port", u"/dev/loop"};

// The constant rows above in the form that assess and listedRisk search: a hash for whole-row
// lookups, and lowercased phrases for substring searches in the lowercased line.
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
        // value() returns the level already stored for a row and falls back to the new one only
        // when the row is absent, so inserting again never changes a level. This makes the order
        // of the four calls below matter: `defaults read` is in the read-only and the low table
        // and stays read-only.
        auto add = [&out](const auto &rows, RiskLevel level) {
            for (QStringView row : rows)
                out.rows.insert(row.toString(), out.rows.value(row.toString(), level));
        };
        // A row listed in two classes keeps the first (csrutil stays readOnly).
        add(kReadOnlyRows, RiskLevel::readOnly);
        add(kLowRows, RiskLevel::low);
        add(kMediumRows, RiskLevel::medium);
        add(kHighRows, RiskLevel::high);
        for (QStringView phrase : kBlockedPhrases)
            out.blocked.append(phrase.toString().toLower());
        for (QStringView pattern : kPrivilegedPatterns) {
            // "sudo rm -rf" loses its first four characters and becomes " rm -rf", which gives
            // "sudo rm -rf", "doas rm -rf", "pkexec rm -rf" and "run0 rm -rf". The space stays
            // with the remainder.
            const QString lowered = pattern.toString().toLower();
            for (QStringView prefix : kPrivilegePrefixes)
                out.privileged.append(prefix.toString() + lowered.sliced(4));
        }
        return out;
    }();
    return t;
}

// Matches by prefix, so partitions and numbered devices are covered by one entry: /dev/sda1 begins
// with /dev/sd.
bool isDevice(const QString &target)
{
    for (QStringView prefix : kDevicePrefixes) {
        if (target.startsWith(prefix))
            return true;
    }
    return false;
}

// Expects the line already trimmed and lowercased; a leading space would hide the prefix.
bool beginsWithPrivilege(const QString &lowered)
{
    for (QStringView prefix : kPrivilegePrefixes) {
        if (lowered.startsWith(prefix))
            return true;
    }
    return false;
}

// Takes the table by reference to an array so that its length is deduced and a new entry needs no
// count. The comparison is exact and respects case.
template <std::size_t N>
bool isOneOf(QStringView value, const QStringView (&table)[N])
{
    for (QStringView item : table) {
        if (value == item)
            return true;
    }
    return false;
}

// Programs that reach other hosts: what their arguments carry leaves the machine.
constexpr QStringView kNetworkCommands[] = {
    u"ping",   u"ping6",  u"traceroute", u"traceroute6", u"tracepath", u"mtr",     u"arping", u"dig",
    u"nslookup", u"host", u"whois",      u"curl",        u"wget",      u"http",    u"https",  u"httpie",
    u"xh",     u"aria2c", u"fetch",      u"nc",          u"ncat",      u"netcat",  u"socat",  u"telnet",
    u"ssh",    u"scp",    u"sftp",       u"ftp",         u"rsync",     u"xdg-open", u"open",  u"gio",
    u"sensible-browser", u"x-www-browser", u"firefox",   u"chromium",  u"google-chrome", u"lynx", u"w3m",
    u"mail",   u"mailx",  u"sendmail",   u"mutt"};

// Programs that only name or count files: a secret's path among their words is no read of it.
constexpr QStringView kNamesOnly[] = {u"ls",      u"stat",     u"du",       u"test",   u"[",     u"[[",
                                   u"touch",   u"mkdir",    u"chmod",    u"chown",  u"chgrp", u"realpath",
                                   u"readlink", u"basename", u"dirname", u"rm",     u"shred", u"wc",
                                   u"file",    u"cd",       u"ssh",      u"scp",    u"sftp",  u"ssh-add",
                                   u"ssh-keygen"};

// Variable names that hold credentials by convention.
bool looksSecretName(QStringView name)
{
    // Case is ignored and a mark may stand anywhere in the name, so PASS covers both db_password
    // and DB_PASS.
    const QString upper = name.toString().toUpper();
    for (QStringView mark : {u"TOKEN", u"SECRET", u"PASS", u"APIKEY", u"API_KEY", u"PRIVATE_KEY", u"ACCESS_KEY",
                             u"CREDENTIAL"}) {
        if (upper.contains(mark))
            return true;
    }
    return false;
}

// The first variable of a word whose name looks like a credential ($GITHUB_TOKEN, ${DB_PASSWORD}).
std::optional<QString> secretVariable(const QString &word)
{
    // Goes on to the next dollar sign when a name looks harmless, so "$HOME/$API_TOKEN" still
    // yields API_TOKEN.
    for (qsizetype k = word.indexOf(u'$'); k >= 0; k = word.indexOf(u'$', k + 1)) {
        qsizetype start = k + 1;
        if (start < word.size() && word[start] == u'{')
            ++start;
        qsizetype end = start;
        // Only ASCII letters, digits and underscores belong to a shell variable name. In
        // "x=${DB_PASSWORD}" start is 4 and end stops at 15, on the closing brace, which gives
        // DB_PASSWORD.
        while (end < word.size() && (word[end] == u'_' || (word[end].unicode() < 128 && word[end].isLetterOrNumber())))
            ++end;
        // An empty name, as in "$(" or "$$", has end equal to start and is passed over.
        if (end > start && looksSecretName(QStringView(word).sliced(start, end - start)))
            return word.sliced(start, end - start);
    }
    return std::nullopt;
}

// Covers process substitution too, since `<(cmd)` places another command's output among the
// arguments just as `$(cmd)` does.
bool hasSubstitution(const QString &word)
{
    return word.contains(u"$(") || word.contains(u'`') || word.contains(u"<(");
}

// Tells whether a pipeline stage turns unreadable text back into readable text. Tools that work
// both ways count only with their decoding flag; the programs in the last return count by name
// alone. assess uses it for the stages that come before a shell or interpreter.
bool isDecoder(const ParsedCommand &c)
{
    const QString &exe = c.executable;
    const QStringList &args = c.arguments;
    // Compares whole words, for long options and for programs whose options cannot be clustered.
    const auto hasFlag = [&args](std::initializer_list<QStringView> flags) {
        for (const QString &a : args) {
            for (QStringView f : flags) {
                if (a == f)
                    return true;
            }
        }
        return false;
    };
    // Finds a letter inside a single-dash cluster, such as the d in `-di`. Words with two dashes
    // are left out, since `--threads=4` also contains a d and would make a compressing xz look
    // like a decoder; hence the separate tests for the long forms.
    const auto clusterHas = [&args](QChar letter) {
        for (const QString &a : args) {
            if (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(letter))
                return true;
        }
        return false;
    };
    // Both cases are tried because macOS's base64 also decodes with -D.
    if (exe == u"base64" || exe == u"base32" || exe == u"basenc")
        return clusterHas(u'd') || clusterHas(u'D') || hasFlag({u"--decode"});
    if (exe == u"xxd")
        return clusterHas(u'r') || hasFlag({u"-revert"});
    // openssl writes its long options with one dash, so the cluster test would find a d in
    // `-nodes`; only whole words are compared. Base64 mode counts whether or not -d is given.
    if (exe == u"openssl")
        return hasFlag({u"-d"}) || hasFlag({u"-base64"}) || hasFlag({u"base64"}) || hasFlag({u"-a"});
    if (exe == u"gzip" || exe == u"bzip2" || exe == u"xz" || exe == u"zstd" || exe == u"lz4")
        return clusterHas(u'd') || hasFlag({u"--decompress"});
    // Escapes printed by echo or printf hide the script as well as base64 does.
    if (ShellCommandParser::decodedOutput(c))
        return true;
    return exe == u"uudecode" || exe == u"gunzip" || exe == u"zcat" || exe == u"bzcat" || exe == u"xzcat" ||
           exe == u"zstdcat" || exe == u"unxz" || exe == u"bunzip2" || exe == u"rev";
}

// A shell that takes its script from standard input, or such an interpreter.
bool runsItsInput(const ParsedCommand &c)
{
    if (ShellCommandParser::isShell(c.executable)) {
        // The first telling argument decides. `bash` and `bash -x` read standard input and give
        // true, `bash -s arg` gives true at -s, `bash -ec 'ls'` gives false because the script is
        // the argument, and `bash run.sh` gives false at the file name.
        for (const QString &a : c.arguments) {
            if (a == u"-s")
                return true;
            if (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'c'))
                return false;
            if (!a.startsWith(u'-') && !a.startsWith(u'+'))
                return false;
        }
        return true;
    }
    // readsProgramFromInput is declared for interpreters only, so shells have to be handled before
    // this point.
    return EmbeddedScripts::readsProgramFromInput(c.executable, c.arguments);
}

// crontab -l (with -u user) only lists; everything else replaces or edits the table.
bool changesCrontab(const QStringList &args)
{
    for (qsizetype k = 0; k < args.size(); ++k) {
        // The word after -u is a user name; without the extra step it would be taken for a table
        // file and `crontab -u root -l` would count as a change.
        if (args[k] == u"-u") {
            ++k;
            continue;
        }
        if (args[k] != u"-l")
            return true;
    }
    // Reached when nothing but -l and -u was seen. Without -l, as in a bare `crontab`, the answer
    // is true.
    return args.contains(u"-l"_s) ? false : true;
}

// The local destination of an rsync that deletes there what the source lacks.
std::optional<QString> rsyncDeletion(const QStringList &args)
{
    bool deletes = false;
    QStringList operands;
    for (const QString &a : args) {
        // The prefix covers --del, --delete and the longer forms such as --delete-after.
        if (a.startsWith(u"--del"))
            deletes = true;
        else if (!a.startsWith(u'-'))
            operands.append(a);
    }
    // The last operand is the destination only if a source stands before it, so fewer than two
    // operands give no answer.
    if (!deletes || operands.size() < 2)
        return std::nullopt;
    const QString &destination = operands.last();
    const qsizetype colon = destination.indexOf(u':');
    const qsizetype slash = destination.indexOf(u'/');
    // A colon before the first slash marks a remote host. "host:/srv" has its colon at 4 and its
    // slash at 5 and is remote; "./a:b" has its slash at 1 and its colon at 3 and is a local path.
    // Remote destinations give nothing, as the rule is about local files.
    if (destination.startsWith(u"rsync://") || (colon > 0 && (slash < 0 || colon < slash)))
        return std::nullopt;
    return destination;
}

// The critical folder (the home folder, a system root) whose whole tree a recursive
// setfacl changes, if any.
std::optional<QString> recursiveAclTarget(const QStringList &args)
{
    bool recursive = false;
    for (const QString &a : args) {
        // Finds the R inside a cluster such as `-Rm` as well as on its own.
        if (a == u"--recursive" || (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'R')))
            recursive = true;
    }
    if (!recursive)
        return std::nullopt;
    // Returns the first critical path as it was written, for use in the reason. Without one, a
    // recursive change gets no extra rule and keeps the level of its table row.
    for (const QString &a : args) {
        if (!a.startsWith(u'-') && CommandEffectAnalyzer::isCriticalPath(a))
            return a;
    }
    return std::nullopt;
}

// What a command prints of the environment or the keyring: a dump of every variable,
// a credential-named one, or a stored secret.
std::optional<QString> secretOutput(const ParsedCommand &c)
{
    const QString &exe = c.executable;
    const QStringList &args = c.arguments;
    // True for an empty list as well, which is what makes a bare `env`, `printenv` or `export`
    // count as a full dump.
    const auto allFlags = [&args] {
        return std::all_of(args.cbegin(), args.cend(), [](const QString &a) { return a.startsWith(u'-'); });
    };
    const QString dump = u"Mostra todas as variáveis de ambiente, que podem conter senhas e tokens."_s;
    if (exe == u"env" && allFlags())
        return dump; // env with no command to run prints them all
    if (exe == u"printenv") {
        if (allFlags())
            return dump;
        // Here the arguments are variable names without a dollar sign, so they go straight to
        // looksSecretName and not through secretVariable.
        for (const QString &a : args) {
            if (!a.startsWith(u'-') && looksSecretName(a))
                return u"Mostra a variável "_s + a + u", que parece guardar um segredo."_s;
        }
    }
    // `set` must have no arguments at all, because `set -e` changes a shell option and prints
    // nothing, whereas `export -p` and `declare -p` do print the variables.
    if ((exe == u"set" && args.isEmpty()) || (exe == u"export" && allFlags()) ||
        ((exe == u"declare" || exe == u"typeset") && allFlags()))
        return dump;
    if (exe == u"secret-tool" && !args.isEmpty() && (args[0] == u"lookup" || args[0] == u"search"))
        return u"Lê um segredo guardado no chaveiro (secret-tool "_s + args[0] + u")."_s;
    // Only a `$NAME` reference counts for these printing commands; `echo TOKEN` prints a plain
    // word and gives nothing.
    if (exe == u"echo" || exe == u"printf" || exe == u"print") {
        for (const QString &a : args) {
            if (const auto name = secretVariable(a))
                return u"Mostra a variável "_s + *name + u", que parece guardar um segredo."_s;
        }
    }
    return std::nullopt;
}

QString secretReadReason(const QString &path)
{
    return u"Lê "_s + path + u", onde ficam senhas ou chaves."_s;
}

// The secret location a command reads through its words or its input, if any; the
// files the line writes are no reads.
std::optional<QString> secretRead(const ParsedCommand &c, const QStringList &written)
{
    // Programs in kNamesOnly skip the argument test but not the redirection test below, because a
    // file redirected into them is opened by the shell.
    if (!isOneOf(c.executable, kNamesOnly)) {
        for (const QString &a : c.arguments) {
            // path is the bare file name to test: "@/x/y" and "--file=/x/y" both become "/x/y".
            // The word as written, a, is kept for the reason and for the comparison with the
            // written files. An equals sign counts only in a word that starts with a dash, so
            // NAME=value is tested whole.
            QString path = a;
            if (path.startsWith(u'@'))
                path = path.sliced(1); // curl -d @file
            else if (const qsizetype eq = path.indexOf(u'='); eq > 0 && path.startsWith(u'-'))
                path = path.sliced(eq + 1); // --file=path
            if (!written.contains(a) && SensitivePaths::isSecretLocation(path))
                return secretReadReason(a);
        }
    }
    for (const Redirection &r : c.redirections) {
        // Here-documents and here-strings are excluded because their operand is a delimiter or the
        // text itself, not a file to open.
        if (r.op.startsWith(u'<') && r.op != u"<<" && r.op != u"<<-" && r.op != u"<<<" &&
            SensitivePaths::isSecretLocation(r.target))
            return secretReadReason(r.target);
    }
    return std::nullopt;
}

// listed matters only at medium, the level that unknown programs also receive; it chooses between
// the wording for a known command and that for an unknown one.
QString tableReason(const QString &exe, RiskLevel level, bool listed)
{
    const QString name = u'`' + exe + u'`';
    switch (level) {
    case RiskLevel::readOnly: return u"Só lê informações."_s;
    case RiskLevel::low: return name + u" faz alterações pequenas."_s;
    case RiskLevel::medium:
        return listed ? name + u" pode alterar arquivos, pacotes ou o sistema."_s
                      : name + u" não está entre os comandos conhecidos."_s;
    case RiskLevel::high: return name + u" pode apagar ou alterar dados importantes."_s;
    // No table holds a blocked row. The case is spelled out so that the switch covers the whole
    // enum, and it shares the return after it.
    case RiskLevel::blocked: break;
    }
    return name + u" é bloqueado por segurança."_s;
}

// The highest risk seen so far and the reason that set it. A specific rule's reason
// takes the place of a table's at the same level.
class Verdict {
public:
    // reason is a callable and runs only when it wins, so losing rules build no text. For `sudo rm
    // x` the table sets high with specific false, then the privilege rule arrives at the same
    // level and replaces the wording. A second specific rule at high changes nothing: among
    // specific rules of equal level the first one keeps its reason.
    template <typename Reason>
    void raise(RiskLevel level, Reason &&reason, bool specific = true)
    {
        if (level > m_risk || (level == m_risk && specific && !m_specific)) {
            m_risk = level;
            m_reason = reason();
            m_specific = specific;
        }
    }
    RiskLevel risk() const { return m_risk; }
    // Moves the reason out, so it must be the last use of the object.
    RiskAssessment take(bool readsSecret) { return {m_risk, std::move(m_reason), readsSecret}; }

private:
    // The starting reason matches the one tableReason gives for read-only, so a line of read-only
    // commands needs no successful raise at all.
    RiskLevel m_risk = RiskLevel::readOnly;
    QString m_reason = QStringLiteral("Só lê informações.");
    bool m_specific = false;
};

// Finds the level of the longest table row that the command begins with, or nothing when even the
// program is unlisted; the callers supply the medium default.
std::optional<RiskLevel> listedRisk(const QString &executable, const QStringList &arguments)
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
    const auto it = rows.constFind(executable);
    return it != rows.cend() ? std::optional(*it) : std::nullopt;
}

} // namespace

// Looks at the tables alone, without the argument, redirection or script rules that assess adds,
// so its answer can be lower than that of assess for the same command.
RiskLevel RiskClassifier::tableRisk(const QString &executable, const QStringList &arguments)
{
    return listedRisk(executable, arguments).value_or(RiskLevel::medium);
}

RiskLevel RiskClassifier::classify(const QString &command) const
{
    return assess(command).risk;
}

RiskAssessment RiskClassifier::assess(const QString &command) const
{
    const Tables &t = tables();
    const QString trimmed = command.trimmed();
    // Measured after trimming, so surrounding blanks do not count towards the cap. The flag is
    // used twice: to cut the parser's input here and to raise the level at the end.
    const bool tooLong = trimmed.size() > kMaxParsedLength;
    // The phrase scans are linear and read the whole line; the parser reads up to the cap.
    const QString lowered = trimmed.toLower();
    const ParsedLine line = ShellCommandParser::parse(tooLong ? QStringView(trimmed).first(kMaxParsedLength)
                                                              : QStringView(trimmed));
    const auto blocked = [](QString reason) { return RiskAssessment{RiskLevel::blocked, std::move(reason), false}; };

    // Comes before the text scans so that its more precise reason wins when a line would also
    // match a blocked phrase. It receives the full trimmed text along with the parsed part.
    if (const CommandEffectAnalyzer::Verdict v = CommandEffectAnalyzer::analyze(line, trimmed); v.isIrreversible)
        return blocked(v.reason.value_or(QString()));
    // A plain substring search over the whole line, past the parser's cap too. It takes no account
    // of quoting, so a phrase inside a quoted argument also blocks.
    for (const QString &phrase : t.blocked) {
        if (lowered.contains(phrase))
            return blocked(u"Contém “"_s + phrase + u"”, bloqueado por segurança."_s);
    }
    // Tested on the text and not on the parsed commands, so it tells only how the line starts. A
    // `sudo` later in the line is picked up in the command loop through unwrap.
    const bool privilegedLine = beginsWithPrivilege(lowered);
    if (privilegedLine) {
        // The line has to start with a privilege prefix, but the pattern may stand anywhere in it:
        // `sudo ls; doas rm -rf x` is blocked as well.
        for (const QString &pattern : t.privileged) {
            if (lowered.contains(pattern))
                return blocked(u"Comando destrutivo com privilégios de administrador."_s);
        }
    }
    // The words only have to occur in the same line, so a stage in between, as in `curl x | tee y
    // | bash`, does not avoid the block.
    if ((lowered.contains(u"curl") || lowered.contains(u"wget")) && lowered.contains(u"| bash"))
        return blocked(u"Baixar da rede e executar direto no shell roda código que ninguém revisou."_s);

    const QList<CommandEffectAnalyzer::Write> writes = CommandEffectAnalyzer::writes(line);
    // A loop of its own, ahead of the Verdict, because a write to a device must return blocked
    // before any lesser level is worked out.
    for (const CommandEffectAnalyzer::Write &w : writes) {
        if (isDevice(w.target))
            return blocked(u"Escreve direto no dispositivo "_s + w.target + u", o que destrói o que há nele."_s);
    }
    // The targets as plain strings, so that secretRead can leave out words that name a file being
    // written.
    QStringList written;
    written.reserve(writes.size());
    for (const CommandEffectAnalyzer::Write &w : writes)
        written.append(w.target);

    Verdict v;
    bool readsSecret = false;
    // Raises to medium at least and sets readsSecret in every case. The flag therefore survives
    // when another rule has already set a higher level and supplies the reason.
    const auto secret = [&](const QString &reason) {
        readsSecret = true;
        v.raise(RiskLevel::medium, [&]() -> QString { return reason; });
    };
    const QString privileged = u"Roda com privilégios de administrador."_s;
    if (privilegedLine)
        v.raise(RiskLevel::high, [&]() -> QString { return privileged; });
    // Without this an empty or unparsable line would keep the Verdict's initial read-only level. A
    // line that only redirects has writes and is graded by the last loop instead.
    if (line.commands.isEmpty() && writes.isEmpty())
        v.raise(RiskLevel::medium, []() -> QString { return u"Nenhum comando reconhecível na linha."_s; });

    for (const ParsedCommand &parsed : line.commands) {
        // The rules below see the command inside wrappers: `sudo rm x` is looked up as `rm`, and
        // the wrapper's effect returns through u.privileged.
        const UnwrappedCommand u = ShellCommandParser::unwrap(parsed);
        const ParsedCommand &c = u.command;
        const QString &exe = c.executable;
        const std::optional<RiskLevel> listed = listedRisk(exe, c.arguments);
        const RiskLevel level = listed.value_or(RiskLevel::medium);
        // Passed as not specific, so a rule below that reaches the same level can replace this
        // general wording with its own.
        v.raise(level, [&]() -> QString { return tableReason(exe, level, listed.has_value()); }, false);
        if (u.privileged)
            v.raise(RiskLevel::high, [&]() -> QString { return privileged; });
        // The program is only known once the shell has run something.
        if (exe.contains(u'$') || exe.contains(u'`'))
            v.raise(RiskLevel::high, []() -> QString {
                return u"O nome do programa só aparece ao rodar (variável ou substituição); não dá para saber o "
                       "que roda."_s;
            });
        // The text that eval runs is put together by the shell, so the tables cannot grade it by
        // its words.
        if (exe == u"eval")
            v.raise(RiskLevel::high, []() -> QString { return u"`eval` roda um texto montado na hora."_s; });
        if (exe == u"crontab" && changesCrontab(c.arguments))
            v.raise(RiskLevel::high, []() -> QString { return u"Altera o crontab, que roda comandos agendados sozinho."_s; });
        if (exe == u"rsync") {
            // An rsync without a deletion flag, or with a remote destination, adds nothing here
            // and stays at its table level.
            if (const auto destination = rsyncDeletion(c.arguments))
                v.raise(RiskLevel::high, [&]() -> QString {
                    return u"`rsync --delete` apaga em "_s + *destination + u" o que não estiver na origem."_s;
                });
        }
        if (exe == u"setfacl") {
            if (const auto target = recursiveAclTarget(c.arguments))
                v.raise(RiskLevel::high, [&]() -> QString {
                    return u"`setfacl -R` muda quem pode ler e escrever tudo dentro de "_s + *target + u'.';
                });
        }
        // Skipped once the line has reached high, since this rule could not raise it further. The
        // reason found earlier then stays, even when it came from a table.
        if (isOneOf(exe, kNetworkCommands) && v.risk() < RiskLevel::high) {
            bool carries = std::any_of(c.arguments.cbegin(), c.arguments.cend(), hasSubstitution);
            // Input redirections count too: in `curl -d @- x <<< "$(cmd)"` the substitution is in
            // the redirection's target and not among the arguments.
            for (const Redirection &r : c.redirections)
                carries = carries || (r.op.startsWith(u'<') && hasSubstitution(r.target));
            if (carries)
                v.raise(RiskLevel::high, [&]() -> QString {
                    return u"`"_s + exe + u"` leva para a rede a saída de outro comando embutido nos argumentos."_s;
                });
        }
        // One reason per command is enough, as both branches end in the same secret() call with
        // the same level and flag.
        if (const auto reason = secretOutput(c))
            secret(*reason);
        else if (const auto read = secretRead(c, written))
            secret(*read);
    }

    // A decoder feeding a shell: the script is hidden until it runs.
    for (const auto *pipelines : {&line.pipelines, &line.nestedPipelines}) {
        for (const QList<ParsedCommand> &pipeline : *pipelines) {
            // Starts at 1 because the first stage has nothing piped into it.
            for (qsizetype k = 1; k < pipeline.size(); ++k) {
                const ParsedCommand runner = ShellCommandParser::unwrap(pipeline[k]).command;
                if (!runsItsInput(runner))
                    continue;
                // Looks at each earlier stage and not only the neighbour: in `base64 -d f | tee g
                // | bash` the runner is at k = 2 and the decoder is found at m = 0. Both ends are
                // unwrapped, so a wrapper such as sudo around the shell does not hide it.
                for (qsizetype m = 0; m < k; ++m) {
                    if (isDecoder(ShellCommandParser::unwrap(pipeline[m]).command))
                        v.raise(RiskLevel::high, [&]() -> QString {
                            return u"Decodifica um texto escondido e o entrega a `"_s + runner.executable +
                                   u"` para rodar."_s;
                        });
                }
            }
        }
    }

    // Covers what a script does by itself. The shell commands it runs are read as commands of the
    // line and need no second grading here.
    for (const ScriptEffects &script : line.scripts) {
        const QString &program = script.program;
        // The unknown-command rule comes first, so its reason is the one kept when the same script
        // also deletes files.
        if (script.runsUnknown)
            v.raise(RiskLevel::high, [&]() -> QString { return u"O script embutido em `"_s + program + u"` roda um comando montado na hora."_s; });
        if (script.deletes)
            v.raise(RiskLevel::high, [&]() -> QString {
                return u"O script embutido em `"_s + program + u"` apaga arquivos"_s +
                       (script.touchesHome ? u" da pasta pessoal."_s : u"."_s);
            });
        // Running commands is not enough by itself, and neither is naming the home folder; only
        // the two together reach high.
        if (script.runs && script.touchesHome)
            v.raise(RiskLevel::high, [&]() -> QString {
                return u"O script embutido em `"_s + program + u"` roda comandos sobre a pasta pessoal."_s;
            });
        // Medium and not high: the script's file was not read, so nothing is known for or against
        // it.
        if (script.unseen)
            v.raise(RiskLevel::medium, [&]() -> QString {
                return u"`"_s + program + u"` roda um programa de um arquivo que não foi lido."_s;
            });
        // Files a script opens by name are not among the command's own words, so secretRead cannot
        // be relied on to find them.
        for (const QString &file : script.reads) {
            if (SensitivePaths::isSecretLocation(file))
                secret(secretReadReason(file));
        }
    }

    // What a line writes counts as much as what it runs: `echo x >> ~/.bashrc` is no read.
    for (const CommandEffectAnalyzer::Write &w : writes) {
        // An empty target stands for a name built at run time. It is handled first, since the path
        // tests below would have nothing to compare.
        if (w.target.isEmpty()) {
            v.raise(RiskLevel::medium, []() -> QString { return u"Escreve em um arquivo cujo nome só aparece ao rodar."_s; });
        } else if (SensitivePaths::isStartupLocation(w.target)) {
            // Startup locations are tested before system paths, so a file that is both gets the
            // reason that says it runs or grants access by itself.
            v.raise(RiskLevel::high, [&]() -> QString {
                return u"Escreve em "_s + w.target + u", que roda ou dá acesso sozinho a cada novo shell, sessão ou login."_s;
            });
        } else if (CommandEffectAnalyzer::isSystemPath(w.target)) {
            v.raise(RiskLevel::high, [&]() -> QString { return u"Escreve em "_s + w.target + u", um arquivo do sistema."_s; });
        } else {
            // An ordinary write is medium whether it replaces or appends; truncates only picks the
            // verb. `echo x > notes.txt` thus rises from read-only to medium.
            v.raise(RiskLevel::medium, [&]() -> QString {
                const QString verb = w.truncates ? u"Escreve em "_s : u"Acrescenta texto a "_s;
                return verb + w.target + u'.';
            });
        }
    }
    // Nesting deeper than the parser reads hides commands from it.
    if (line.tooDeep)
        v.raise(RiskLevel::high, []() -> QString { return u"Aninhamento profundo demais para ser lido por inteiro."_s; });
    // The text past the cap was seen by the phrase scans but not by the parser, so commands there
    // have no grade of their own; high stands in for them.
    if (tooLong)
        v.raise(RiskLevel::high, [&]() -> QString {
            return u"Linha longa demais ("_s + QString::number(trimmed.size()) + u" caracteres) para ser lida por inteiro."_s;
        });
    return v.take(readsSecret);
}

} // namespace orv
