/*
 * Turns the output of a failed command into the name of the missing program and a proposal for
 * getting past it. detectMissingTool filters the result, runs the patterns over the combined
 * output and passes the first usable name to suggestInstall. That function looks the name up in
 * fixed tables, builtins first, then system tools, then packages, and falls back to an unverified
 * apt install. The kind it picks then decides whether the proposal may be applied automatically.
 * The tables and patterns are function-local statics, built once on first use and only read
 * afterwards.
 */
#include "tools/ToolAvailabilityChecker.h"

#include "tools/ToolArguments.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace orv::ToolAvailabilityChecker {

namespace {

const QList<QRegularExpression> &notFoundPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        // Order matters: for "zsh: command not found: foo" the first pattern captures foo, while
        // the second, tried first, would capture "zsh". Group 1 has to be the program's name in
        // each pattern, since detectMissingTool reads that group.
        for (const char *p : {R"(command not found:\s*(\S+))", R"((\S+):\s*command not found)",
                              R"(zsh:\s*command not found:\s*(\S+))", R"(bash:\s*(\S+):\s*command not found)",
                              R"(sh:\s*(\S+):\s*not found)", R"(No such file or directory.*/(\S+))"}) {
            QRegularExpression re(QString::fromLatin1(p), QRegularExpression::CaseInsensitiveOption);
            // A pattern that does not compile is left out, so the others keep working.
            if (re.isValid())
                list.append(re);
        }
        return list;
    }();
    return patterns;
}

const QSet<QString> &bashBuiltins()
{
    // A name listed here is answered with a re-run under bash and never reaches the system or
    // package tables.
    static const QSet<QString> names{
        QStringLiteral("shopt"),   QStringLiteral("declare"), QStringLiteral("local"),    QStringLiteral("compgen"),
        QStringLiteral("complete"), QStringLiteral("compopt"), QStringLiteral("bind"),    QStringLiteral("caller"),
        QStringLiteral("enable"),  QStringLiteral("mapfile"), QStringLiteral("readarray"), QStringLiteral("help"),
        QStringLiteral("logout"),  QStringLiteral("dirs"),    QStringLiteral("popd"),     QStringLiteral("pushd"),
        QStringLiteral("let")};
    return names;
}

// Administration tools that live in /usr/sbin, which a normal user's PATH lacks on Debian.
const QHash<QString, QString> &systemToolPaths()
{
    static const QHash<QString, QString> paths = [] {
        QHash<QString, QString> map;
        // Each name becomes its full path, so "sysctl" maps to "/usr/sbin/sysctl". A tool that
        // lives in another folder cannot simply be added to this list.
        for (const char *name : {"sysctl", "ifconfig", "route", "arp", "iwconfig", "fdisk", "blkid", "lsmod", "modinfo",
                                 "modprobe", "dmidecode", "ethtool", "iptables", "nft", "parted", "mkfs", "fsck",
                                 "ldconfig", "swapon", "hdparm", "smartctl", "service", "useradd", "usermod", "visudo",
                                 "ufw", "shutdown", "reboot"})
            map.insert(QString::fromLatin1(name), QStringLiteral("/usr/sbin/") + QString::fromLatin1(name));
        return map;
    }();
    return paths;
}

// Command names and the Debian package that provides each.
const QHash<QString, QString> &aptPackages()
{
    static const QHash<QString, QString> packages{
        {QStringLiteral("htop"), QStringLiteral("htop")},       {QStringLiteral("tree"), QStringLiteral("tree")},
        {QStringLiteral("wget"), QStringLiteral("wget")},       {QStringLiteral("jq"), QStringLiteral("jq")},
        {QStringLiteral("bat"), QStringLiteral("bat")},         {QStringLiteral("fd"), QStringLiteral("fd-find")},
        {QStringLiteral("rg"), QStringLiteral("ripgrep")},      {QStringLiteral("ripgrep"), QStringLiteral("ripgrep")},
        {QStringLiteral("fzf"), QStringLiteral("fzf")},         {QStringLiteral("tldr"), QStringLiteral("tldr")},
        {QStringLiteral("neovim"), QStringLiteral("neovim")},   {QStringLiteral("nvim"), QStringLiteral("neovim")},
        {QStringLiteral("tmux"), QStringLiteral("tmux")},       {QStringLiteral("gh"), QStringLiteral("gh")},
        {QStringLiteral("nmap"), QStringLiteral("nmap")},       {QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg")},
        {QStringLiteral("ollama"), QStringLiteral("ollama")},   {QStringLiteral("imagemagick"), QStringLiteral("imagemagick")},
        {QStringLiteral("convert"), QStringLiteral("imagemagick")}, {QStringLiteral("magick"), QStringLiteral("imagemagick")},
        {QStringLiteral("starship"), QStringLiteral("starship")}, {QStringLiteral("pyenv"), QStringLiteral("pyenv")},
        {QStringLiteral("rbenv"), QStringLiteral("rbenv")},     {QStringLiteral("nvm"), QStringLiteral("nvm")},
        {QStringLiteral("cmake"), QStringLiteral("cmake")},     {QStringLiteral("ninja"), QStringLiteral("ninja-build")},
        {QStringLiteral("go"), QStringLiteral("golang-go")},    {QStringLiteral("rustup"), QStringLiteral("rustup")},
        {QStringLiteral("kotlin"), QStringLiteral("kotlin")},   {QStringLiteral("watch"), QStringLiteral("procps")},
        {QStringLiteral("lsd"), QStringLiteral("lsd")},         {QStringLiteral("exa"), QStringLiteral("exa")},
        {QStringLiteral("eza"), QStringLiteral("eza")},         {QStringLiteral("neofetch"), QStringLiteral("neofetch")},
        {QStringLiteral("fastfetch"), QStringLiteral("fastfetch")}};
    return packages;
}

const QHash<QString, QString> &nativeAlternatives()
{
    // Consulted only after a hit in aptPackages, so a key added here has no effect unless that
    // table has it too.
    static const QHash<QString, QString> alternatives{
        {QStringLiteral("wget"), QStringLiteral("curl -L")},   {QStringLiteral("tree"), QStringLiteral("find . -print")},
        {QStringLiteral("rg"), QStringLiteral("grep -R")},     {QStringLiteral("ripgrep"), QStringLiteral("grep -R")},
        {QStringLiteral("fd"), QStringLiteral("find . -name")}, {QStringLiteral("bat"), QStringLiteral("cat")},
        {QStringLiteral("htop"), QStringLiteral("top")},       {QStringLiteral("eza"), QStringLiteral("ls -la")},
        {QStringLiteral("exa"), QStringLiteral("ls -la")},     {QStringLiteral("lsd"), QStringLiteral("ls -la")}};
    return alternatives;
}

// Gives text for the description shown to the user, not a command to run; nullopt selects the
// description without a zsh form.
std::optional<QString> zshEquivalentFor(const QString &builtin)
{
    if (builtin == u"shopt")
        return QStringLiteral("setopt / unsetopt");
    if (builtin == u"declare")
        return QStringLiteral("typeset");
    if (builtin == u"local")
        return QStringLiteral("typeset (dentro de função)");
    return std::nullopt;
}

// Strips quotes, brackets, colons and the like that the \S+ captures pick up around a name:
// "'foo'." becomes foo. Punctuation inside stays, as in apt-get, and so does the end of g++,
// because "+" is a math symbol in Unicode. A name made of punctuation alone, such as "[", comes
// back empty.
QString trimmedOfPunctuation(QString text)
{
    while (!text.isEmpty() && text.front().isPunct())
        text.remove(0, 1);
    while (!text.isEmpty() && text.back().isPunct())
        text.chop(1);
    return text;
}

// A name of plain characters stays as it is; anything else is one quoted word.
QString shellWord(const QString &name)
{
    // The name comes from program output and ends up in a sudo command line, so a character with a
    // meaning for the shell, as in "foo;bar", must not stand unquoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+-]+$"));
    return plain.match(name).hasMatch() ? name : ToolArguments::shellQuoted(name);
}

} // namespace

std::optional<MissingToolInfo> detectMissingTool(const CommandOutput &output)
{
    // A timed-out command is examined even when its exit code is 0.
    if (output.exitCode == 0 && !output.timedOut)
        return std::nullopt;
    const QString text = output.combinedOutput();
    if (text.isEmpty())
        return std::nullopt;
    QString toolName;
    // Pattern order outranks position in the text: the first pattern that gives a usable name
    // wins, and only the first match of each is looked at.
    for (const QRegularExpression &re : notFoundPatterns()) {
        const QRegularExpressionMatch match = re.match(text);
        if (!match.hasMatch() || match.capturedStart(1) < 0)
            continue;
        const QString name = trimmedOfPunctuation(match.captured(1));
        // Up to 39 characters pass; an empty or longer capture is not taken as a program name, and
        // the next pattern gets its turn.
        if (name.isEmpty() || name.size() >= 40)
            continue;
        toolName = name;
        break;
    }
    if (toolName.isEmpty())
        return std::nullopt;
    MissingToolInfo info{toolName, output.command, suggestInstall(toolName, output.command), false};
    if (info.installSuggestion) {
        const auto &s = *info.installSuggestion;
        // Only proposals that install nothing qualify. A package with a native alternative, such
        // as wget with "curl -L", still waits for the user's answer.
        info.canAutoApply = s.kind == MissingToolKind::bashBuiltin
            || (s.kind == MissingToolKind::systemTool && s.alternativeCommand.has_value());
    }
    return info;
}

std::optional<ToolInstallSuggestion> suggestInstall(const QString &name, const QString &originalCommand)
{
    if (bashBuiltins().contains(name)) {
        // The whole original command becomes one quoted argument: "shopt -s extglob" gives bash -c
        // 'shopt -s extglob'. Without an original command, the bare name is run.
        const QString command = QStringLiteral("bash -c ")
            + ToolArguments::shellQuoted(originalCommand.isEmpty() ? name : originalCommand);
        const auto zsh = zshEquivalentFor(name);
        const QString description = zsh
            ? QString(u'\'' + name + QStringLiteral("' é builtin do bash. No zsh use: ") + *zsh
                      + QStringLiteral(". Ou rode via `bash -c`."))
            : QString(u'\'' + name + QStringLiteral("' é builtin do bash (não existe no zsh). Posso re-executar via `bash -c`."));
        // The same command fills both the install and the alternative field: the alternative is
        // what the card offers as a button, as nothing is to be installed.
        return ToolInstallSuggestion{command, description, RiskLevel::readOnly, command, MissingToolKind::bashBuiltin};
    }
    // The full path likewise goes into both fields, and having an alternative is what lets
    // detectMissingTool set canAutoApply for this kind.
    if (const auto it = systemToolPaths().constFind(name); it != systemToolPaths().cend())
        return ToolInstallSuggestion{*it, name + QStringLiteral(" é uma ferramenta de sistema em ") + *it + u'.',
                                     RiskLevel::readOnly, *it, MissingToolKind::systemTool};
    // The package name may differ from the command: "rg" gives "sudo apt install ripgrep", with
    // "grep -R" as the alternative.
    if (const auto it = aptPackages().constFind(name); it != aptPackages().cend()) {
        QString description = QStringLiteral("Instalar ") + name + QStringLiteral(" via apt.");
        const auto alternative = nativeAlternatives().constFind(name);
        // ollama has no entry among the alternatives, so this branch changes only the description
        // and hides no alternative.
        if (name == u"ollama")
            description += QStringLiteral(" Depois: `ollama pull modelo:tag` para o modelo. Não use apt para puxar pesos.");
        else if (alternative != nativeAlternatives().cend())
            description += QStringLiteral(" Alternativa nativa sem instalar: ") + *alternative + u'.';
        return ToolInstallSuggestion{QStringLiteral("sudo apt install ") + *it, description, RiskLevel::low,
                                     alternative != nativeAlternatives().cend() ? std::optional(*alternative) : std::nullopt,
                                     MissingToolKind::aptPackage};
    }
    // Only this branch needs shellWord, because the name is in no table; the package names above
    // are fixed literals.
    return ToolInstallSuggestion{QStringLiteral("sudo apt install ") + shellWord(name),
                                 QStringLiteral("Tentar instalar ") + name + QStringLiteral(" via apt (não verificado)."),
                                 RiskLevel::low, std::nullopt, MissingToolKind::unknown};
}

} // namespace orv::ToolAvailabilityChecker
