// The machine's profile: what is read from /proc and the version commands, the file's
// form, the service's refresh rules over a scripted collection, and what asks for one.
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "memory/CockpitProfileStore.h"
#include "memory/MemoryStore.h"
#include "memory/PersonalizationContext.h"
#include "memory/PersonalizationSources.h"
#include "memory/ProjectRulesLoader.h"
#include "memory/SystemProfileService.h"
#include "platform/LoginShellPath.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using ToolCategory = SystemProfile::DetectedTool::Category;

TEST(SystemProfileFacts, CoresMemoryAndVersionLinesAreReadAsTheyArePrinted)
{
    // Two sockets of two cores with two threads each, as /proc/cpuinfo lists them.
    QByteArray cpuinfo;
    int processor = 0;
    for (int socket = 0; socket < 2; ++socket) {
        for (int core = 0; core < 2; ++core) {
            for (int thread = 0; thread < 2; ++thread) {
                cpuinfo += "processor\t: " + QByteArray::number(processor++) +
                           "\nmodel name\t: Intel(R) Xeon(R)  CPU E5\nphysical id\t: " + QByteArray::number(socket) +
                           "\ncore id\t\t: " + QByteArray::number(core) + "\n\n";
            }
        }
    }
    const SystemProfileService::CpuFacts cpu = SystemProfileService::cpuFrom(cpuinfo);
    EXPECT_EQ(cpu.model, u"Intel(R) Xeon(R)  CPU E5"_s) << "blanks inside the name stay";
    EXPECT_EQ(cpu.physicalCores, 4);
    EXPECT_EQ(cpu.logicalCores, 8);
    EXPECT_EQ(SystemProfileService::cpuFrom("processor : 0\nprocessor : 1\n").physicalCores, 2)
        << "without core ids every processor counts";

    const std::pair<const char *, int> memory[] = {
        {"MemTotal:       16777216 kB\n", 16}, {"MemTotal: 1572864 kB\n", 2}, {"MemTotal: 524288 kB\n", 1},
        {"MemTotal: 524287 kB\n", 0},          {"MemFree: 1 kB\n", 0},         {"MemTotal: lots kB\n", 0}};
    for (const auto &[text, gb] : memory) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SystemProfileService::memoryGBFrom(text), gb);
    }

    EXPECT_EQ(SystemProfileService::versionLine("  git version 2.39.2 \nmore\n", "warn"), u"git version 2.39.2"_s);
    EXPECT_EQ(SystemProfileService::versionLine("", "openjdk version \"17\"\nRuntime"), u"openjdk version \"17\""_s)
        << "a version printed on standard error";
    EXPECT_EQ(SystemProfileService::versionLine(QByteArray(199, 'v'), {}), QString(199, u'v'));
    EXPECT_FALSE(SystemProfileService::versionLine(QByteArray(200, 'v'), {}));
    EXPECT_FALSE(SystemProfileService::versionLine("\n", " "));
}

SystemProfile sampleProfile()
{
    SystemProfile p;
    p.hardware = {u"Standard PC"_s, u"AMD EPYC"_s, u"x86_64"_s, 8, 16, 32, u"maquina"_s};
    p.os = {u"Debian GNU/Linux"_s, u"12"_s, u"6.1.0-18-amd64"_s, u"pt_BR.UTF-8"_s, u"America/Sao_Paulo"_s};
    p.shellEnv = {u"/bin/bash"_s, false, std::nullopt, u"/home/ana"_s};
    p.tools = {{u"git"_s, u"/usr/bin/git"_s, u"git version 2.39.2"_s, ToolCategory::versionControl},
               {u"jq"_s, u"/usr/bin/jq"_s, std::nullopt, ToolCategory::shell},
               {u"node"_s, std::nullopt, std::nullopt, ToolCategory::runtime}};
    p.packageManagers = {{u"apt"_s, u"2.6.1"_s, 2, {u"bash"_s, u"git"_s}}};
    p.collectedAt = QDateTime(QDate(2026, 12, 15), QTime(13, 18, 10), Qt::UTC);
    return p;
}

TEST(SystemProfileFile, RoundTripsLeavesAbsentFieldsOutAndRefusesAWrongRecordWhole)
{
    const SystemProfile p = sampleProfile();
    const QJsonObject json = p.toJson();
    EXPECT_FALSE(json.value(u"shellEnv"_s).toObject().contains(u"defaultEditor"_s));
    EXPECT_FALSE(json.value(u"tools"_s).toArray().at(1).toObject().contains(u"version"_s));
    EXPECT_EQ(json.value(u"collectedAt"_s).toString(), u"2026-12-15T13:18:10Z"_s);
    EXPECT_EQ(SystemProfile::fromJson(json), p);

    const auto edited = [&](const std::function<void(QJsonObject &)> &edit) {
        QJsonObject copy = json;
        edit(copy);
        return SystemProfile::fromJson(copy);
    };
    const auto withShell = [](const char *key, const QJsonValue &value) {
        return [=](QJsonObject &o) {
            QJsonObject shell = o.value(u"shellEnv"_s).toObject();
            shell.insert(QLatin1StringView(key), value);
            o.insert(u"shellEnv"_s, shell);
        };
    };
    EXPECT_EQ(edited(withShell("defaultEditor", QJsonValue::Null)), p) << "null reads as no editor";
    EXPECT_EQ(edited(withShell("futuro", 1)), p) << "an unknown key is ignored";
    EXPECT_FALSE(edited(withShell("pathHasHomebrew", u"no"_s)));
    EXPECT_FALSE(edited([](QJsonObject &o) {
        QJsonArray tools = o.value(u"tools"_s).toArray();
        QJsonObject git = tools.at(0).toObject();
        git.insert(u"category"_s, u"VersionControl"_s);
        tools.replace(0, git);
        o.insert(u"tools"_s, tools);
    })) << "a category differing in case";
    EXPECT_FALSE(edited([](QJsonObject &o) { o.insert(u"collectedAt"_s, u"ontem"_s); }));
    EXPECT_FALSE(edited([](QJsonObject &o) { o.remove(u"hardware"_s); }));
}

class SystemProfileServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    StoreWriter writer;
    QDateTime now = QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC);
    int collections = 0;

    std::unique_ptr<SystemProfileService> service()
    {
        return std::make_unique<SystemProfileService>(
            dir.path(), writer,
            [this] {
                ++collections;
                SystemProfile p = sampleProfile();
                p.collectedAt = now;
                return p;
            },
            [this] { return now; });
    }
    QString file() const { return dir.filePath(u"system_profile.json"_s); }
    void store(const QByteArray &bytes)
    {
        writer.flush(); // a save of an earlier service lands first
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static void waitIdle(SystemProfileService &s)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.isRefreshing(); }, 5000));
    }
};

TEST_F(SystemProfileServiceTest, AFirstStartCollectsOnceStoresTheFileAndTheNextStartReadsIt)
{
    {
        auto s = service();
        EXPECT_FALSE(s->profile().isCollected());
        EXPECT_TRUE(s->isStale());
        QSignalSpy changes(s.get(), &SystemProfileSource::changed);
        s->refresh(false);
        EXPECT_TRUE(s->isRefreshing()) << "already refreshing when the call returns";
        s->refresh(true);
        waitIdle(*s);
        EXPECT_EQ(collections, 1) << "a refresh while one runs starts nothing";
        EXPECT_EQ(s->profile().hardware.chip, u"AMD EPYC"_s);
        EXPECT_GE(changes.size(), 2);
        writer.flush();
        EXPECT_TRUE(QFile::exists(file()));
    }
    auto again = service();
    EXPECT_EQ(again->profile().tools.size(), 3);
    EXPECT_FALSE(again->isStale());
}

TEST_F(SystemProfileServiceTest, AStoredProfileServesThreeDaysAndAForcedRefreshAlwaysCollects)
{
    struct AgeCase {
        const char *name;
        qint64 ageSeconds;
        bool collects;
    };
    const AgeCase cases[] = {{"two_days", 2 * 86400, false},
                             {"exactly_three_days", SystemProfileService::kStaleAfterSeconds, false},
                             {"three_days_and_a_second", SystemProfileService::kStaleAfterSeconds + 1, true}};
    for (const AgeCase &c : cases) {
        SCOPED_TRACE(c.name);
        SystemProfile stored = sampleProfile();
        stored.collectedAt = now.addSecs(-c.ageSeconds);
        store(QJsonDocument(stored.toJson()).toJson());
        collections = 0;
        auto s = service();
        s->refresh(false);
        waitIdle(*s);
        EXPECT_EQ(collections, c.collects ? 1 : 0);
        s->refresh(true);
        waitIdle(*s);
        EXPECT_EQ(collections, c.collects ? 2 : 1);
    }

    // No tools and no processor: never collected, however recent.
    SystemProfile empty;
    empty.collectedAt = now.addSecs(-60);
    store(QJsonDocument(empty.toJson()).toJson());
    EXPECT_TRUE(service()->isStale());
}

TEST_F(SystemProfileServiceTest, AnUnreadableFileIsLoggedAndReplacedByTheNextCollection)
{
    store("{\"hardware\": 1}");
    test::LogCapture log;
    auto s = service();
    EXPECT_FALSE(s->profile().isCollected());
    EXPECT_EQ(log.messages(u"config"_s).filter(u"Failed to load system_profile.json: "_s).size(), 1);
    s->refresh(false);
    waitIdle(*s);
    writer.flush();
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(SystemProfile::fromJson(QJsonDocument::fromJson(f.readAll()).object())->hardware.chip, u"AMD EPYC"_s);
}

// The real collection on this machine, against what the system itself says.
TEST(SystemProfileCollection, FindsTheShellAndReadsTheSystemAsItIs)
{
    const QProcessEnvironment app = QProcessEnvironment::systemEnvironment();
    const SystemProfile p = SystemProfileService::collect(app);
    const auto bash = std::find_if(p.tools.cbegin(), p.tools.cend(), [](const auto &t) { return t.name == u"bash"; });
    ASSERT_NE(bash, p.tools.cend());
    EXPECT_EQ(bash->path, QStandardPaths::findExecutable(u"bash"_s, LoginShellPath::resolve(app).split(u':')));
    ASSERT_TRUE(bash->version);
    EXPECT_TRUE(bash->version->startsWith(u"GNU bash"_s)) << bash->version->toStdString();
    EXPECT_EQ(bash->category, ToolCategory::shell);
    EXPECT_EQ(p.tools.size(), 54);
    EXPECT_TRUE(std::is_sorted(p.tools.cbegin(), p.tools.cend(),
                               [](const auto &a, const auto &b) { return a.name < b.name; }));

    QProcess uname;
    uname.start(u"uname"_s, {u"-m"_s});
    ASSERT_TRUE(uname.waitForFinished(5000));
    EXPECT_EQ(p.hardware.architecture, QString::fromUtf8(uname.readAllStandardOutput()).trimmed());
    EXPECT_GE(p.hardware.logicalCores, 1);
    EXPECT_TRUE(p.isCollected());
}

// A whole collection in a home of its own, with scripted tools in a folder that only the
// login profile puts on PATH: the versions come from the executables found, apt names
// its chosen packages, Homebrew lists formulae before casks, and the probes run with
// the minimal environment and the opt-outs: no key of the application's reaches them.
TEST(SystemProfileCollection, ReadsFakeToolsAndPackageManagersFromATemporaryHome)
{
    if (!QFileInfo(u"/bin/bash"_s).isExecutable())
        GTEST_SKIP() << "no bash for the login profile";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString bin = home.filePath(u"bin"_s);
    const QString brewBin = home.filePath(u".linuxbrew/bin"_s);
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(brewBin));
    const auto script = [](const QString &path, const QByteArray &body) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script(bin + u"/git"_s, "/usr/bin/env > \"$HOME/git-saw\"\necho 'git version 9.9.9'\necho second line\n");
    script(bin + u"/java"_s, "echo 'openjdk version \"21\"' >&2\nexit 1\n");
    script(bin + u"/htop"_s, "exit 0\n");
    script(bin + u"/apt-get"_s, "echo 'apt 2.6.1 (amd64)'\n");
    script(bin + u"/dpkg-query"_s, "printf 'libc6\\nbash\\ngit\\nvim\\n'\n");
    script(bin + u"/apt-mark"_s, "printf 'git\\nvim\\n'\n");
    QByteArray formulae;
    for (int i = 0; i < 45; ++i)
        formulae += "f" + QByteArray::number(i) + (i % 3 ? " " : "\n");
    script(brewBin + u"/brew"_s, "case \"$1 $2\" in\n"
                                 "'--version ') echo 'Homebrew 4.3.5';;\n"
                                 "'list --formula') printf '" + formulae + "';;\n"
                                 "'list --cask') printf 'c1\\tc2\\n';;\n"
                                 "esac\n");

    QFile profile(home.filePath(u".bash_profile"_s));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("export PATH=\"$HOME/bin\"\n");
    profile.close();

    QProcessEnvironment app;
    app.insert(u"HOME"_s, home.path());
    app.insert(u"SHELL"_s, u"/bin/bash"_s);
    app.insert(u"PATH"_s, u"/usr/bin:/bin"_s); // the real git there is not the one found
    app.insert(u"OPENAI_API_KEY"_s, u"sk-planted"_s);
    app.insert(u"GH_TOKEN"_s, u"ghp_planted"_s);
    const SystemProfile p = SystemProfileService::collect(app);

    ASSERT_EQ(p.tools.size(), 54);
    const auto tool = [&](const char *name) {
        return *std::find_if(p.tools.cbegin(), p.tools.cend(), [&](const auto &t) { return t.name == name; });
    };
    EXPECT_EQ(tool("git").path, bin + u"/git"_s);
    EXPECT_EQ(tool("git").version, u"git version 9.9.9"_s);
    EXPECT_EQ(tool("java").version, u"openjdk version \"21\""_s) << "a failing banner on standard error";
    EXPECT_TRUE(tool("htop").path);
    EXPECT_FALSE(tool("htop").version);
    EXPECT_FALSE(tool("node").path);
    EXPECT_EQ(p.installedTools().size(), 3);
    EXPECT_EQ(p.shellEnv.homePath, home.path());
    EXPECT_TRUE(p.shellEnv.pathHasHomebrew);

    ASSERT_EQ(p.packageManagers.size(), 2);
    const SystemProfile::PackageManager &apt = p.packageManagers.at(0);
    EXPECT_EQ(apt.name, u"apt"_s);
    EXPECT_EQ(apt.version, u"2.6.1"_s);
    EXPECT_EQ(apt.packagesCount, 4);
    EXPECT_EQ(apt.topPackages, QStringList({u"git"_s, u"vim"_s})) << "the manually installed ones";
    const SystemProfile::PackageManager &brew = p.packageManagers.at(1);
    EXPECT_EQ(brew.name, u"Homebrew"_s);
    EXPECT_EQ(brew.version, u"4.3.5"_s);
    EXPECT_EQ(brew.packagesCount, 47);
    ASSERT_EQ(brew.topPackages.size(), 40);
    EXPECT_EQ(brew.topPackages.front(), u"f0"_s);
    EXPECT_EQ(brew.topPackages.back(), u"f39"_s);

    QFile saw(home.filePath(u"git-saw"_s));
    ASSERT_TRUE(saw.open(QIODevice::ReadOnly));
    const QByteArray environment = saw.readAll();
    for (const char *planted : {"sk-planted", "ghp_planted"})
        EXPECT_FALSE(environment.contains(planted)) << planted;
    for (const char *optOut : {"CHECKPOINT_DISABLE=1", "DO_NOT_TRACK=1", "GOTOOLCHAIN=local", "HOMEBREW_NO_AUTO_UPDATE=1"})
        EXPECT_TRUE(environment.contains(optOut)) << optOut;
    EXPECT_TRUE(environment.contains(QByteArray("\nPATH=" + bin.toUtf8() + "\n"))) << "the login shell's PATH";
}

// Nothing collects on its own: a prompt that carries the profile block asks for a
// stale one, and only while the profile is to be sent; a fresh one is left alone.
TEST_F(SystemProfileServiceTest, APromptWithTheProfileAsksForAStaleOneAndNothingElseDoes)
{
    StoreWriter writer;
    OrvPersistence persistence{dir.filePath(u"config"_s), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    MemoryStore memories{dir.filePath(u"memory"_s), writer};
    CockpitProfileStore cockpit{dir.filePath(u"cockpit"_s)};
    auto s = service();
    const auto buildPrompt = [&] {
        return PersonalizationContext::systemBlock(PersonalizationContext::currentSnapshot(config, memories, cockpit, s.get()),
                                                   std::nullopt, ProjectRulesLoader());
    };

    QCoreApplication::processEvents();
    EXPECT_EQ(collections, 0) << "made and left alone, it collects nothing";
    config.set(Settings::systemProfileEnabled, false);
    (void)buildPrompt();
    QCoreApplication::processEvents();
    EXPECT_EQ(collections, 0) << "a prompt without the profile does not ask";

    config.set(Settings::systemProfileEnabled, true);
    (void)buildPrompt();
    EXPECT_TRUE(s->isRefreshing());
    waitIdle(*s);
    EXPECT_EQ(collections, 1);
    EXPECT_TRUE(buildPrompt().contains(u"AMD EPYC"_s)) << "the next prompt carries the collected profile";
    waitIdle(*s);
    EXPECT_EQ(collections, 1) << "a fresh profile is not collected again";

    // A prompt built on an agent's thread asks on the service's own.
    now = now.addSecs(SystemProfileService::kStaleAfterSeconds + 1);
    std::thread agent([&] { (void)buildPrompt(); });
    agent.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return collections == 2; }, 5000));
    waitIdle(*s);
}

} // namespace
