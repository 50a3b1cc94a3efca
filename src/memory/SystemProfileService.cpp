/*
 * Collects a description of the machine by reading system files and running installed tools, keeps
 * the latest one behind a mutex and saves it as JSON. refresh() marks a collection as running and
 * starts it on m_pool; the result comes back as a queued call to apply() on the service's thread,
 * which swaps it in, saves it and emits changed(). Within a collection a second pool runs the tool
 * probes while the collecting thread gathers the other facts, all reading one ProbeContext. Failed
 * probes leave fields empty instead of ending the collection. The destructor cancels and then
 * waits, because the worker uses the service until it returns.
 */
#include "memory/SystemProfileService.h"

#include "config/JsonStore.h"
#include "files/ToolRunner.h"
#include "platform/Cancellation.h"
#include "platform/ChildEnvironment.h"
#include "platform/LoginShellPath.h"
#include "platform/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orv {

namespace {

using Category = SystemProfile::DetectedTool::Category;

// One row of the probe table. The arguments are a single string that detectTool() splits at
// spaces, so "version --client --short" becomes three arguments and an argument containing a space
// cannot be written here.
struct ProbedTool {
    const char *name;
    Category category;
    const char *versionArguments; // nullptr: only the path is looked for
};

// The tools looked for; their versions come from the very executable found.
constexpr ProbedTool kProbedTools[] = {
    {"git", Category::versionControl, "--version"},
    {"node", Category::runtime, "--version"},
    {"npm", Category::runtime, "--version"},
    {"pnpm", Category::runtime, "--version"},
    {"yarn", Category::runtime, "--version"},
    {"bun", Category::runtime, "--version"},
    {"python3", Category::runtime, "--version"},
    {"python", Category::runtime, "--version"},
    {"pip3", Category::runtime, "--version"},
    {"ruby", Category::runtime, "--version"},
    {"go", Category::runtime, "version"},
    {"rustc", Category::runtime, "--version"},
    {"cargo", Category::runtime, "--version"},
    {"java", Category::runtime, "-version"},
    {"php", Category::runtime, "--version"},
    {"swift", Category::runtime, "--version"},
    {"dotnet", Category::runtime, "--version"},
    {"dart", Category::runtime, "--version"},
    {"flutter", Category::runtime, "--version"},
    {"docker", Category::devops, "--version"},
    {"podman", Category::devops, "--version"},
    {"kubectl", Category::devops, "version --client --short"},
    {"helm", Category::devops, "version --short"},
    {"terraform", Category::devops, "version"},
    {"ansible", Category::devops, "--version"},
    {"vagrant", Category::devops, "--version"},
    {"aws", Category::cloud, "--version"},
    {"gcloud", Category::cloud, "--version"},
    {"az", Category::cloud, "--version"},
    {"gh", Category::cloud, "--version"},
    {"heroku", Category::cloud, "--version"},
    {"flyctl", Category::cloud, "version"},
    {"code", Category::editor, "--version"},
    {"cursor", Category::editor, "--version"},
    {"vim", Category::editor, "--version"},
    {"nvim", Category::editor, "--version"},
    {"tmux", Category::shell, "-V"},
    {"zsh", Category::shell, "--version"},
    {"bash", Category::shell, "--version"},
    {"fish", Category::shell, "--version"},
    {"jq", Category::shell, "--version"},
    {"yq", Category::shell, "--version"},
    {"rg", Category::shell, "--version"},
    {"fd", Category::shell, "--version"},
    {"fzf", Category::shell, "--version"},
    {"bat", Category::shell, "--version"},
    {"htop", Category::shell, nullptr},
    {"ffmpeg", Category::shell, "-version"},
    {"ollama", Category::runtime, "--version"},
    {"psql", Category::database, "--version"},
    {"mysql", Category::database, "--version"},
    {"redis-cli", Category::database, "--version"},
    {"mongosh", Category::database, "--version"},
    {"sqlite3", Category::database, "--version"},
};

// Each limit covers one run of a program, not the whole collection. apt, for example, takes one
// version run and two listings, so its limits add up to 4 + 8 + 8 = 20 seconds.
constexpr auto kVersionTimeout = 3s;
constexpr auto kManagerVersionTimeout = 4s;
constexpr auto kPackageListTimeout = 8s;
// Limits only the names kept; packagesCount is taken from the full list.
constexpr qsizetype kTopPackages = 40;
constexpr int kProbeThreads = 8;

// What every probe of one collection shares: the application's environment, the login
// shell's search path (asked once) and the environment the probes run with.
struct ProbeContext {
    QProcessEnvironment application;
    QStringList searchPath;
    QList<std::pair<QString, QString>> settings; // PATH and the telemetry opt-outs
    CancellationToken cancel;

    // Given an empty list, Qt searches the PATH of the running process instead.
    QString find(const QString &name) const { return QStandardPaths::findExecutable(name, searchPath); }
};

ProbeContext probeContext(const QProcessEnvironment &application, const CancellationToken &cancel)
{
    ProbeContext context;
    context.application = application;
    const QString path = LoginShellPath::resolve(application);
    // Empty entries are dropped too, as they conventionally mean the current folder:
    // "/usr/bin::bin:/opt/x" leaves /usr/bin and /opt/x.
    for (const QString &entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry)) // a relative entry would depend on the working folder
            context.searchPath.append(entry);
    }
    context.settings = ChildEnvironment::quietToolSettings();
    // The probes get the same path that find() searches, so a tool that is a script, such as one
    // started through env, looks for its interpreter in the same folders.
    context.settings.prepend({u"PATH"_s, context.searchPath.join(u':')});
    context.cancel = cancel;
    return context;
}

// Empty bytes stand for a file that cannot be opened as well as for an empty one; the parsers turn
// both into empty or zero values.
QByteArray readSystemFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc and /sys files report size 0; read() stops at their real end.
    return file.read(1024 * 1024);
}

// One probe: the minimal environment of the application's, the login shell's PATH and
// the opt-outs, in the root folder, so that no project file where the application was
// started (go.mod, rust-toolchain.toml, .nvmrc) makes a tool fetch anything.
ToolResult runProbe(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout,
                    const ProbeContext &context)
{
    // After a cancel, probes still waiting in the pool end here without starting a process, which
    // keeps the destructor's wait short. Callers treat the empty result like a tool that printed
    // nothing.
    if (context.cancel.isCancelled())
        return {};
    ToolRun run;
    run.program = program;
    run.arguments = arguments;
    run.timeout = timeout;
    run.cancel = context.cancel;
    run.workingDirectory = QDir::rootPath();
    run.applicationEnvironment = context.application;
    run.environment = context.settings;
    return ToolRunner::run(run);
}

// A tool that is not found still yields an entry with its name and category but no path, so absent
// tools stay in the profile.
SystemProfile::DetectedTool detectTool(const ProbedTool &probe, const ProbeContext &context)
{
    SystemProfile::DetectedTool tool;
    tool.name = QString::fromLatin1(probe.name);
    tool.category = probe.category;
    const QString path = context.find(tool.name);
    if (path.isEmpty())
        return tool;
    tool.path = path;
    if (!probe.versionArguments)
        return tool;
    const ToolResult result = runProbe(
        path, QString::fromLatin1(probe.versionArguments).split(u' ', Qt::SkipEmptyParts), kVersionTimeout, context);
    // Both streams are passed on because some tools, java -version among them, print their version
    // on standard error.
    tool.version = SystemProfileService::versionLine(result.standardOutput, result.standardError);
    return tool;
}

// The value of `key` in os-release text (os-release(5)): the last assignment, without
// its quotes and backslash escapes.
QString osReleaseValue(const QByteArray &text, const QByteArray &key)
{
    QString value;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // The "=" is part of the prefix, so looking for VERSION does not match a VERSION_ID line,
        // and a commented-out line does not match either.
        if (!line.startsWith(QByteArray(key + '=')))
            continue;
        QString v = QString::fromUtf8(line.mid(key.size() + 1));
        // The length test keeps a value that is a lone quote from counting as both its own opening
        // and closing quote.
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        // Drops the backslash and keeps the character after it, so a\"b becomes a"b. This comes
        // after the outer quotes are removed, so that an escaped quote inside is not mistaken for
        // one of them.
        v.replace(QRegularExpression(u"\\\\(.)"_s), u"\\1"_s);
        value = v;
    }
    return value;
}

QByteArray osRelease()
{
    // /usr/lib holds the distribution's own copy, used when the one in /etc is missing or empty.
    QByteArray text = readSystemFile(u"/etc/os-release"_s);
    if (text.isEmpty())
        text = readSystemFile(u"/usr/lib/os-release"_s);
    return text;
}

SystemProfile::Hardware collectHardware()
{
    SystemProfile::Hardware hardware;
    const SystemProfileService::CpuFacts cpu = SystemProfileService::cpuFrom(readSystemFile(u"/proc/cpuinfo"_s));
    hardware.chip = cpu.model;
    hardware.physicalCores = cpu.physicalCores;
    hardware.logicalCores = cpu.logicalCores;
    hardware.memoryGB = SystemProfileService::memoryGBFrom(readSystemFile(u"/proc/meminfo"_s));
    // Machines without DMI data do not have this file, and the model is then left empty.
    hardware.model = QString::fromUtf8(readSystemFile(u"/sys/devices/virtual/dmi/id/product_name"_s)).trimmed();
    struct utsname names {};
    if (::uname(&names) == 0) {
        hardware.architecture = QString::fromUtf8(names.machine);
        // Keeps the part before the first dot: "laptop.home" becomes "laptop".
        hardware.hostname = QString::fromUtf8(names.nodename).section(u'.', 0, 0);
    }
    return hardware;
}

SystemProfile::OperatingSystem collectOperatingSystem(const QProcessEnvironment &app)
{
    SystemProfile::OperatingSystem os;
    const QByteArray release = osRelease();
    os.name = osReleaseValue(release, "NAME");
    if (os.name.isEmpty())
        os.name = u"Linux"_s;
    os.version = osReleaseValue(release, "VERSION_ID");
    // A build identifier where the distribution gives one, else the kernel's release.
    os.build = osReleaseValue(release, "BUILD_ID");
    struct utsname names {};
    if (os.build.isEmpty() && ::uname(&names) == 0)
        os.build = QString::fromUtf8(names.release);
    // The test is for presence, not content: a LANG that is set but empty is kept as empty, and
    // only a missing one falls back to Qt's system locale.
    os.locale = app.contains(u"LANG"_s) ? app.value(u"LANG"_s) : QLocale::system().name();
    os.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return os;
}

// HOME is taken from the environment handed in, so the home shown in the profile and the Homebrew
// folder below it belong to the same environment.
QString homeOf(const QProcessEnvironment &app)
{
    return app.contains(u"HOME"_s) ? app.value(u"HOME"_s) : QDir::homePath();
}

QStringList homebrewCandidates(const QProcessEnvironment &app)
{
    return {u"/home/linuxbrew/.linuxbrew/bin/brew"_s, homeOf(app) + u"/.linuxbrew/bin/brew"_s};
}

// From the application's own environment, as it was handed to the process.
SystemProfile::ShellEnvironment collectShellEnvironment(const QProcessEnvironment &app)
{
    SystemProfile::ShellEnvironment shell;
    shell.defaultShell = app.contains(u"SHELL"_s) ? app.value(u"SHELL"_s) : SystemFacts::userShell();
    shell.homePath = homeOf(app);
    if (app.contains(u"EDITOR"_s))
        shell.defaultEditor = app.value(u"EDITOR"_s);
    const QString path = app.value(u"PATH"_s);
    const QStringList brews = homebrewCandidates(app);
    // Either sign is enough: the text "linuxbrew" in the application's PATH, or a brew file in one
    // of the usual places. A Homebrew that is installed but not on PATH therefore counts too.
    shell.pathHasHomebrew = path.contains(u"linuxbrew"_s) ||
                            std::any_of(brews.cbegin(), brews.cend(), [](const QString &brew) { return QFileInfo(brew).isFile(); });
    return shell;
}

std::optional<QString> managerVersion(const QString &program, const ProbeContext &context)
{
    const ToolResult result = runProbe(program, {u"--version"_s}, kManagerVersionTimeout, context);
    // Standard error is left out here, so a warning or error message cannot end up as the version.
    const std::optional<QString> line = SystemProfileService::versionLine(result.standardOutput, {});
    if (!line)
        return std::nullopt;
    // "apt 2.6.1 (amd64)", "Homebrew 4.3.5": the number alone.
    const QRegularExpressionMatch number = QRegularExpression(u"\\d+(\\.\\d+)+"_s).match(*line);
    // The pattern needs at least one dot and the first match wins, so "apk-tools 2.14.0, compiled
    // for x86_64." gives 2.14.0. A line without a dotted number is returned whole.
    return number.hasMatch() ? number.captured() : *line;
}

QStringList packageNames(const QString &program, const QStringList &arguments, const ProbeContext &context)
{
    const ToolResult result = runProbe(program, arguments, kPackageListTimeout, context);
    return QString::fromUtf8(result.standardOutput).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

std::optional<SystemProfile::PackageManager> packageManager(const QString &name, const ProbeContext &context)
{
    struct Query {
        const char *manager;
        const char *versionProgram;
        const char *listProgram;
        QStringList listArguments;
    };
    // The program that knows the version is not always the one that lists packages, hence two
    // names per row. The "\\n" in the formats reaches the tool as a backslash and an n, which
    // dpkg-query and rpm expand to a line break themselves.
    const Query queries[] = {
        {"apt", "apt-get", "dpkg-query", {u"-W"_s, u"-f"_s, u"${binary:Package}\\n"_s}},
        {"dnf", "dnf", "rpm", {u"-qa"_s, u"--qf"_s, u"%{NAME}\\n"_s}},
        {"zypper", "zypper", "rpm", {u"-qa"_s, u"--qf"_s, u"%{NAME}\\n"_s}},
        {"pacman", "pacman", "pacman", {u"-Qq"_s}},
        {"apk", "apk", "apk", {u"info"_s}},
    };
    for (const Query &query : queries) {
        if (name != QLatin1StringView(query.manager))
            continue;
        const QString versionProgram = context.find(QString::fromLatin1(query.versionProgram));
        const QString listProgram = context.find(QString::fromLatin1(query.listProgram));
        // One of the two programs is enough for an entry: without the first the version is
        // missing, without the second the count is 0.
        if (versionProgram.isEmpty() && listProgram.isEmpty())
            return std::nullopt;
        SystemProfile::PackageManager manager;
        manager.name = name;
        if (!versionProgram.isEmpty())
            manager.version = managerVersion(versionProgram, context);
        const QStringList packages = listProgram.isEmpty() ? QStringList()
                                                           : packageNames(listProgram, query.listArguments, context);
        manager.packagesCount = int(packages.size());
        // apt names what the user asked for; the rest are dependencies nobody chose.
        const QString aptMark = name == u"apt" ? context.find(u"apt-mark"_s) : QString();
        // Only the names shown come from apt-mark; the count above still covers all the installed
        // packages. With 1800 installed and 60 chosen, the count is 1800 and the names are the
        // first 40 of the 60.
        const QStringList chosen = aptMark.isEmpty() ? packages
                                                     : packageNames(aptMark, {u"showmanual"_s}, context);
        manager.topPackages = chosen.mid(0, kTopPackages);
        return manager;
    }
    return std::nullopt;
}

std::optional<SystemProfile::PackageManager> homebrew(const ProbeContext &context)
{
    QString brew;
    // The usual install folders are tried before the search path, so brew is found even when no
    // shell setup has added it to PATH.
    for (const QString &candidate : homebrewCandidates(context.application)) {
        if (QFileInfo(candidate).isFile()) {
            brew = candidate;
            break;
        }
    }
    if (brew.isEmpty())
        brew = context.find(u"brew"_s);
    if (brew.isEmpty())
        return std::nullopt;
    SystemProfile::PackageManager manager;
    manager.name = u"Homebrew"_s;
    manager.version = managerVersion(brew, context);
    QStringList packages = packageNames(brew, {u"list"_s, u"--formula"_s}, context);
    // The mark tells casks from formulas in the shared list. Casks come last, so with 50 formulas
    // and 5 casks the count is 55 while the first 40 names are all formulas.
    for (const QString &cask : packageNames(brew, {u"list"_s, u"--cask"_s}, context))
        packages.append(u"[cask] "_s + cask);
    manager.packagesCount = int(packages.size());
    manager.topPackages = packages.mid(0, kTopPackages);
    return manager;
}

SystemProfile collectProfile(const CancellationToken &cancel, const QProcessEnvironment &application)
{
    SystemProfile profile;
    const ProbeContext context = probeContext(application, cancel);
    // The tool probes run side by side; the other facts are read meanwhile.
    std::vector<SystemProfile::DetectedTool> tools(std::size(kProbedTools));
    // Declared after the vector and the context that the tasks refer to, so it is destroyed first,
    // and a QThreadPool waits for its tasks when destroyed.
    QThreadPool probes;
    probes.setMaxThreadCount(kProbeThreads);
    for (std::size_t i = 0; i < std::size(kProbedTools); ++i)
        probes.start([&tools, &context, i] { tools[i] = detectTool(kProbedTools[i], context); });

    profile.hardware = collectHardware();
    profile.os = collectOperatingSystem(application);
    profile.shellEnv = collectShellEnvironment(application);
    const auto system = SystemFacts::packageManagerFrom([&context](const QString &program) {
        return !context.find(program).isEmpty();
    });
    if (system) {
        if (auto manager = packageManager(system->name, context))
            profile.packageManagers.append(*manager);
    }
    if (auto brew = homebrew(context))
        profile.packageManagers.append(*brew);

    // The tools may be read only after this wait, which also makes the probes' writes visible to
    // this thread.
    probes.waitForDone();
    profile.tools = QList<SystemProfile::DetectedTool>(tools.begin(), tools.end());
    std::stable_sort(profile.tools.begin(), profile.tools.end(),
                     [](const auto &a, const auto &b) { return a.name < b.name; });
    // Stamped at the end, so the age that isStale() measures runs from the finished collection and
    // not from its start.
    profile.collectedAt = QDateTime::currentDateTimeUtc();
    return profile;
}

} // namespace

// collect and clock are set in the constructor before any worker can start and stay unchanged
// afterwards, so they need no lock; only the profile and the flag do.
struct SystemProfileService::Private {
    Private(StoreWriter &writer, const QString &path)
        : file(writer, JsonStore::FileOptions{path, u"perfil do sistema"_s, JsonStore::WhenUnreadable::moveAside,
                                       JsonStore::Format::indented, StoreWriter::Folder::create,
                                       u"Failed to load system_profile.json: %1"_s})
    {
    }

    JsonStore file;
    std::function<SystemProfile(const CancellationToken &)> collect;
    Clock clock;
    CancellationToken cancel;

    mutable QMutex mutex; // guards the two below
    SystemProfile profile;
    bool refreshing = false;
};

SystemProfileService::SystemProfileService(const QString &baseDirectory, StoreWriter &writer, Collector collect,
                                           Clock clock, QObject *parent)
    : SystemProfileSource(parent),
      d(std::make_unique<Private>(writer, QDir(baseDirectory).filePath(u"system_profile.json"_s)))
{
    if (collect)
        d->collect = [collect = std::move(collect)](const CancellationToken &) { return collect(); };
    else
        d->collect = [](const CancellationToken &cancel) {
            return collectProfile(cancel, QProcessEnvironment::systemEnvironment());
        };
    d->clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
    // Runs before any worker exists, hence without the lock. On an error d->profile is not
    // assigned, and the service starts with a default profile.
    d->file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(u"o arquivo não contém um objeto"_s);
        std::expected<SystemProfile, QString> stored = SystemProfile::fromJson(doc.object());
        if (!stored)
            return std::unexpected(stored.error());
        d->profile = std::move(*stored);
        return {};
    });
}

SystemProfileService::~SystemProfileService()
{
    // The order matters: cancelling first lets the running collection end early, and the wait must
    // finish before the members go, since the worker still posts to this object. A queued apply()
    // not yet delivered is discarded by Qt together with the object.
    d->cancel.cancel();
    m_pool.waitForDone();
}

// Collects on the calling thread and blocks until done. The fresh token is never cancelled, and
// neither the stored profile nor the file is touched.
SystemProfile SystemProfileService::collect(const QProcessEnvironment &application)
{
    return collectProfile(CancellationToken(), application);
}

SystemProfile SystemProfileService::profile() const
{
    // The copy is made under the lock, so a caller on another thread never sees a profile that
    // apply() is half way through replacing.
    QMutexLocker lock(&d->mutex);
    return d->profile;
}

bool SystemProfileService::isRefreshing() const
{
    QMutexLocker lock(&d->mutex);
    return d->refreshing;
}

bool SystemProfileService::isStale() const
{
    const SystemProfile p = profile();
    if (!p.isCollected())
        return true;
    // An age of exactly kStaleAfterSeconds still counts as fresh. A collection time ahead of the
    // clock gives a negative age and is fresh as well.
    return p.collectedAt.secsTo(d->clock()) > kStaleAfterSeconds;
}

void SystemProfileService::refresh(bool force)
{
    // force skips the age test but not the running test, so there is at most one collection at a
    // time. The check and the setting of the flag lock separately, so calls must come one after
    // another on the service's thread; requestIfStale() hands its call over for that reason.
    if (isRefreshing() || (!force && !isStale()))
        return;
    {
        QMutexLocker lock(&d->mutex);
        d->refreshing = true;
    }
    // Heard on a later turn: a view rebuilding itself may be inside the click that asked.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
    // The collector and the token are captured as copies, so the worker does not reach into d for
    // them.
    m_pool.start([this, collect = d->collect, cancel = d->cancel] {
        const SystemProfile collected = collect(cancel);
        // A cancelled collection may be only partly filled, so it is dropped. The flag then stays
        // set, which does not matter because only the destructor cancels.
        if (cancel.isCancelled())
            return;
        QMetaObject::invokeMethod(this, [this, collected] { apply(collected); }, Qt::QueuedConnection);
    });
}

void SystemProfileService::apply(const SystemProfile &collected)
{
    {
        // Both change under one lock, so a reader that sees the flag cleared gets the new profile
        // from profile(). The lock ends before the save and the signal: the mutex is not
        // recursive, and a slot calling profile() from changed() would deadlock.
        QMutexLocker lock(&d->mutex);
        d->profile = collected;
        d->refreshing = false;
    }
    // A failed write is reported by the writer; the new profile is used all the same.
    (void)d->file.save(QJsonDocument(collected.toJson()));
    Q_EMIT changed();
}

SystemProfileService::CpuFacts SystemProfileService::cpuFrom(const QByteArray &cpuinfo)
{
    CpuFacts facts;
    // A physical core is a pair of socket and core id: core ids repeat from socket to socket, and
    // hyperthreads repeat the whole pair. One socket with 4 cores and 2 threads each lists 8
    // processors but 4 distinct pairs, giving 8 logical and 4 physical cores.
    QSet<QPair<QByteArray, QByteArray>> cores;
    QByteArray physicalId;
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "processor")
            ++facts.logicalCores;
        else if (key == "model name" && facts.model.isEmpty())
            facts.model = QString::fromUtf8(value);
        else if (key == "physical id")
            physicalId = value;
        else if (key == "core id")
            cores.insert({physicalId, value});
    }
    // Where the kernel lists no core ids, as on many ARM machines, each logical processor counts
    // as a core.
    facts.physicalCores = cores.isEmpty() ? facts.logicalCores : int(cores.size());
    return facts;
}

int SystemProfileService::memoryGBFrom(const QByteArray &meminfo)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        bool ok = false;
        // Skips the 9 characters of "MemTotal:" and reads the number in KiB. "MemTotal: 16303428
        // kB" is about 15.55 GiB and is rounded to 16; a number that cannot be read gives 0, the
        // same as a missing line.
        const double kib = line.mid(9).simplified().split(' ').value(0).toDouble(&ok);
        return ok ? int(std::round(kib * 1024.0 / 1073741824.0)) : 0;
    }
    return 0;
}

std::optional<QString> SystemProfileService::versionLine(const QByteArray &standardOutput,
                                                         const QByteArray &standardError)
{
    const auto firstLine = [](const QByteArray &bytes) {
        return QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'))).trimmed();
    };
    QString line = firstLine(standardOutput);
    // Only the first line of each stream is considered: output that opens with a blank line counts
    // as empty here, and standard error is tried next.
    if (line.isEmpty())
        line = firstLine(standardError);
    // A first line of 200 characters or more is treated as something other than a version and
    // dropped; 199 still passes.
    if (line.isEmpty() || line.size() >= 200)
        return std::nullopt;
    return line;
}

} // namespace orv

#include "moc_SystemProfileService.cpp"
