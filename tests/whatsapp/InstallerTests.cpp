/*
 * Checks that installing the WhatsApp bridge ends either with a complete runtime folder or with a
 * stated failure that leaves the earlier state alone. The fixture points the installer at a
 * temporary data folder, a list of source folders and a Node.js; runInstall then works in the
 * background until runFinished, after which stage() holds the outcome. Two tests put shell scripts
 * in place of node and npm to force failures and a hang. The other two run the real npm, one on
 * the real bridge and one on a small package set with its own lock file.
 */
#include "whatsapp/WhatsAppInstaller.h"

#include "config/StoreWriter.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/WhatsAppSettings.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using StageKind = WhatsAppInstaller::Stage::Kind;

// Takes the limit from the caller, because a scripted failure ends in moments while a real install
// may need many minutes.
bool installerSpin(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(done, int(limit.count()));
}

// Creates missing parent folders and replaces an existing file. It returns nothing because
// ASSERT_TRUE can only be used in a void function. The file closes on return, so a process started
// afterwards sees all of it.
void writeInstallerFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds a full configuration store in a temporary folder, since a successful install records the
// bridge version there.
class BridgeInstaller : public ::testing::Test {
protected:
    WhatsAppInstaller::Config config(const QStringList &sources) const
    {
        WhatsAppInstaller::Config c;
        // The method is const but the installer needs a store it can write to. The cast is valid
        // because the fixture object itself is not const.
        c.config = const_cast<ConfigStore *>(&m_config);
        c.dataDir = m_dir.path() + u"/data"_s;
        c.runtimeDir = m_dir.path() + u"/data/runtime"_s;
        c.sourceCandidates = sources;
        // The real Node.js is the default; tests with scripted tools put their own path here.
        c.nodeCandidates = {QStringLiteral(ORV_TEST_NODE)};
        c.pathVariable = qEnvironmentVariable("PATH");
        return c;
    }

    // A fake npm beside a fake node: `install` and `run build` do what the script says.
    QString fakeNode(const QByteArray &version, const QByteArray &npmScript)
    {
        const QString bin = m_dir.path() + u"/bin"_s;
        writeInstallerFile(bin + u"/node"_s, "#!/bin/sh\necho '" + version + "'\n");
        writeInstallerFile(bin + u"/npm"_s, "#!/bin/sh\n" + npmScript);
        // New files are not executable, and without this permission neither script could be
        // started.
        for (const char *name : {"/node", "/npm"})
            QFile::setPermissions(bin + QLatin1StringView(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return bin + u"/node"_s;
    }

    // The smallest source folder the tests need: a package file, a lock file and one source. It
    // returns the path, so a test can take a part away again.
    QString sources()
    {
        const QString src = m_dir.path() + u"/src-bridge"_s;
        writeInstallerFile(src + u"/package.json"_s, "{}");
        writeInstallerFile(src + u"/package-lock.json"_s, "{}");
        writeInstallerFile(src + u"/src/index.ts"_s, "export {};");
        return src;
    }

    WhatsAppInstaller::Stage run(WhatsAppInstaller &installer, std::chrono::milliseconds limit = 60s)
    {
        bool finished = false;
        // Connected before the run starts, so an end signalled straight away is not missed.
        const QMetaObject::Connection heard =
            QObject::connect(&installer, &WhatsAppInstaller::runFinished, [&] { finished = true; });
        installer.runInstall(false);
        EXPECT_TRUE(installerSpin([&] { return finished; }, limit));
        // The handler refers to a local variable. The installer outlives this call and may run
        // again, so the connection must not stay.
        QObject::disconnect(heard);
        return installer.stage();
    }

    // Later members are built from earlier ones: the persistence needs the folder and the writer,
    // the store needs the persistence and the secrets. Reordering them would use members before
    // they exist.
    QTemporaryDir m_dir;
    StoreWriter m_writer;
    OrvPersistence m_persistence{m_dir.path() + u"/config"_s, m_writer};
    test::InMemorySecretStore m_secrets;
    ConfigStore m_config{m_persistence, m_secrets};
};

} // namespace

TEST_F(BridgeInstaller, FailuresEndTheRunWithTheirText)
{
    const QString src = sources();
    // Version v17.9.1 is refused, while v18.0.0 and a bare "18" pass and fail only at a later
    // stage. A null stage marks the case whose text contains the npm path and is therefore put
    // together in the loop.
    const struct {
        const char *name;
        QByteArray version;
        QByteArray npm;
        bool withSources;
        const char *stage;
    } cases[] = {
        {"old_node", "v17.9.1", "exit 0\n", true,
         "Falha: Node v17.9.1 é muito antigo (precisa de v18+). Atualize com: sudo apt install nodejs"},
        {"no_sources", "v20.1.0", "exit 0\n", false, "Falha: Recursos do bridge não foram encontrados no app."},
        {"npm_install_fails", "v18.0.0", "echo \"$@\"; echo 'npm ERR! boom'; exit 1\n", true, nullptr},
        {"build_without_output", "18", "exit 0\n", true, "Falha: Build terminou mas dist/index.js não foi gerado."},
        {"no_lock_file", "v20.1.0", "exit 0\n", true,
         "Falha: O package-lock.json do bridge não está nos recursos do app; sem ele os pacotes não podem ser "
         "verificados. Reinstale o OrvaneTerm."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This case has to stay last, because the lock file is removed from the folder all cases
        // share and is not put back. The string_view makes the comparison one of text and not of
        // addresses.
        if (c.name == std::string_view("no_lock_file"))
            QFile::remove(src + u"/package-lock.json"_s);
        // The first candidate does not exist, so reaching the later failures also shows that the
        // search goes on to the next folder.
        auto cfg = config(c.withSources ? QStringList{m_dir.path() + u"/missing"_s, src} : QStringList{});
        const QString node = fakeNode(c.version, c.npm);
        cfg.nodeCandidates = {node};
        WhatsAppInstaller installer(cfg);
        const WhatsAppInstaller::Stage stage = run(installer);
        EXPECT_EQ(stage.kind, StageKind::failed);
        // The chosen Node.js is known even after a failure, and even when it was refused as too
        // old.
        EXPECT_EQ(installer.nodePath(), node);
        if (c.stage) {
            EXPECT_EQ(stage.description(), QString::fromUtf8(c.stage));
        } else {
            const QString npm = QFileInfo(node).absolutePath() + u"/npm"_s;
            // The fake npm echoes its arguments, so the quoted output proves which ones it was
            // given: "ci", which keeps to the lock file, with install scripts turned off.
            EXPECT_EQ(stage.description(),
                      u"Falha: Comando '"_s + npm
                          + u" ci --ignore-scripts --no-audit --no-fund --no-progress' falhou (1). Últimas linhas:\n"_s
                          + u"ci --ignore-scripts --no-audit --no-fund --no-progress\nnpm ERR! boom\n"_s);
            EXPECT_EQ(installer.lastLogLine(), u"npm ERR! boom"_s);
        }
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_FALSE(QFileInfo::exists(m_dir.path() + u"/data/runtime"_s)) << "nothing half installed";
        // A sibling named "runtime." plus something would be left over from the failed run; hidden
        // entries are looked at too.
        EXPECT_TRUE(QDir(m_dir.path() + u"/data"_s).entryList({u"runtime.*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

TEST_F(BridgeInstaller, ASecondRunCancelsTheFirst)
{
    auto cfg = config({sources()});
    // Every npm call now hangs for 30 seconds, which leaves time to cancel in the middle of the
    // install.
    cfg.nodeCandidates = {fakeNode("v20.0.0", "sleep 30\n")};
    WhatsAppInstaller installer(cfg);
    QList<WhatsAppInstaller::Stage> ends;
    // Copies the stage at the moment of the signal, so the final stage has to be set before
    // runFinished is sent.
    QObject::connect(&installer, &WhatsAppInstaller::runFinished, [&] { ends.append(installer.stage()); });
    installer.runInstall(false);
    ASSERT_TRUE(installerSpin([&] { return installer.stage().kind == StageKind::installingDeps; }, 20s));
    installer.cancel();
    // No events are handled between the cancel and this check, so the end has to be signalled from
    // within cancel, and only once.
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends[0].description(), u"Falha: Cancelado"_s);
    EXPECT_FALSE(installer.isRunning());
}

// The real sources with the real npm: install, native modules built here, TypeScript build.
TEST_F(BridgeInstaller, InstallsTheRealBridgeWithNpm)
{
    if (qEnvironmentVariableIsSet("ORV_SKIP_BRIDGE_INSTALL"))
        GTEST_SKIP() << "ORV_SKIP_BRIDGE_INSTALL is set";
    const QString sourceDir = QStringLiteral(ORV_TEST_SOURCE_DIR "/backend/whatsapp");
    WhatsAppInstaller installer(config({sourceDir}));
    // The long limit covers downloading the packages and compiling the native module.
    const WhatsAppInstaller::Stage stage = run(installer, 15min);
    // ENOTFOUND is Node.js's code for a host name that cannot be resolved. Only that failure skips
    // the test; the others still fail it.
    if (stage.kind == StageKind::failed && stage.failure.contains(u"ENOTFOUND"_s))
        GTEST_SKIP() << "the npm registry cannot be reached: " << stage.failure.toStdString();
    ASSERT_EQ(stage.kind, StageKind::ready) << stage.description().toStdString();
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(m_config.get(Settings::whatsAppInstalledBridgeVersion), u"0.1.0"_s);
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + u"/data/runtime/node_modules/better-sqlite3/build/Release/better_sqlite3.node"_s));
    EXPECT_FALSE(QFileInfo::exists(sourceDir + u"/node_modules"_s)) << "the sources stay untouched";
}

namespace {

// Runs the real npm beside the test's Node.js; its output on failure.
std::optional<QString> runNpm(const QString &folder, const QStringList &arguments)
{
    // No value means success. Any string, even an empty one, means failure, so callers test the
    // optional and not its text.
    QProcess npm;
    npm.setWorkingDirectory(folder);
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start(QFileInfo(QStringLiteral(ORV_TEST_NODE)).absolutePath() + u"/npm"_s, arguments);
    // The wait also returns false when npm could not be started or took over two minutes, so those
    // cases count as failures like a crash or a non-zero exit code.
    if (!npm.waitForFinished(120000) || npm.exitStatus() != QProcess::NormalExit || npm.exitCode() != 0)
        return QString::fromUtf8(npm.readAll());
    return std::nullopt;
}

// A package whose install script leaves a mark in the folder npm installs into.
void packMarkingPackage(const QString &packages, const QString &name, const QByteArray &extra = {})
{
    const QString folder = packages + u"/src-"_s + name;
    // npm sets INIT_CWD to the folder it was started in, so the mark lands there and not inside
    // the package. The quotes are escaped for C++, for JSON and for the shell.
    writeInstallerFile(folder + u"/package.json"_s,
                       "{\"name\":\"" + name.toUtf8() + "\",\"version\":\"1.0.0\",\"scripts\":{\"install\":"
                       "\"node -e \\\"require('fs').writeFileSync(process.env.INIT_CWD+'/ran-" + name.toUtf8()
                       + "','')\\\"\"}}");
    // Written even when empty, so two builds of a package can differ in this file alone while name
    // and version stay the same.
    writeInstallerFile(folder + u"/extra.txt"_s, extra);
    // Run in the packages folder, so the archive lands there under its name and version, such as
    // other-1.0.0.tgz.
    const std::optional<QString> failure = runNpm(packages, {u"pack"_s, folder, u"--loglevel=error"_s});
    ASSERT_FALSE(failure) << failure->toStdString();
}

} // namespace

// The lock file decides: with it, npm installs exactly its packages and only the native
// module runs its install script; a package whose contents differ from the lock's hash
// fails the run with the reason, and the installed bridge stays as it was.
TEST_F(BridgeInstaller, LockedPackagesAreCheckedAndOnlyTheNativeModuleRunsItsScript)
{
    const QString packages = m_dir.path() + u"/packages"_s;
    packMarkingPackage(packages, u"better-sqlite3"_s);
    packMarkingPackage(packages, u"other"_s);
    const QString src = m_dir.path() + u"/src-bridge"_s;
    // The build script only creates dist/index.js, the file whose absence fails a run in the
    // scripted cases above. The two dependencies are local archives, so no registry is needed.
    writeInstallerFile(src + u"/package.json"_s,
                       "{\"name\":\"fixture\",\"version\":\"0.1.0\",\"private\":true,"
                       "\"scripts\":{\"build\":\"node -e \\\"require('fs').mkdirSync('dist');"
                       "require('fs').writeFileSync('dist/index.js','')\\\"\"},"
                       "\"dependencies\":{\"better-sqlite3\":\"file:" + packages.toUtf8() + "/better-sqlite3-1.0.0.tgz\","
                       "\"other\":\"file:" + packages.toUtf8() + "/other-1.0.0.tgz\"}}");
    writeInstallerFile(src + u"/src/index.ts"_s, "export {};");
    // A cache of this test's own, so each install reads the tarballs themselves.
    const QByteArray savedCache = qgetenv("npm_config_cache");
    qputenv("npm_config_cache", (m_dir.path() + u"/cache-1"_s).toUtf8());
    // Writes only the lock file, with the hashes of the archives as they are now, and installs
    // nothing into the sources.
    const std::optional<QString> locked =
        runNpm(src, {u"install"_s, u"--package-lock-only"_s, u"--ignore-scripts"_s, u"--offline"_s, u"--no-audit"_s,
                     u"--no-fund"_s, u"--loglevel=error"_s});
    ASSERT_FALSE(locked) << locked->toStdString();
    {
        // The lock names the tarballs relative to the sources; the install runs elsewhere.
        QFile lock(src + u"/package-lock.json"_s);
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        QByteArray text = lock.readAll();
        // Without a recorded hash the altered package further down could not be told from the
        // first one.
        ASSERT_TRUE(text.contains("\"integrity\": \"sha512-"));
        text.replace("\"file:../packages/", QByteArray("\"file:" + packages.toUtf8() + "/"));
        // Emptied before writing, so nothing of the old text remains around the new.
        lock.resize(0);
        lock.write(text);
    }

    // The same installer serves both runs, so the second one starts with a bridge already in
    // place.
    WhatsAppInstaller installer(config({src}));
    WhatsAppInstaller::Stage stage = run(installer, 5min);
    const QString runtime = m_dir.path() + u"/data/runtime"_s;
    ASSERT_EQ(stage.kind, StageKind::ready) << stage.description().toStdString();
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_TRUE(QFileInfo::exists(runtime + u"/node_modules/other/package.json"_s));
    EXPECT_TRUE(QFileInfo::exists(runtime + u"/ran-better-sqlite3"_s)) << "the native module is built";
    EXPECT_FALSE(QFileInfo::exists(runtime + u"/ran-other"_s)) << "no other install script runs";
    EXPECT_TRUE(QDir(m_dir.path() + u"/data"_s).entryList({u"runtime.*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // The same name and version with other contents, as a tampered download would be.
    QFile::remove(packages + u"/other-1.0.0.tgz"_s);
    packMarkingPackage(packages, u"other"_s, "altered");
    qputenv("npm_config_cache", (m_dir.path() + u"/cache-2"_s).toUtf8());
    stage = run(installer, 5min);
    // Put back before the next assertions, since a failing ASSERT leaves the test at once. A null
    // value means the variable was not set before, which differs from set but empty.
    savedCache.isNull() ? qunsetenv("npm_config_cache") : qputenv("npm_config_cache", savedCache);
    ASSERT_EQ(stage.kind, StageKind::failed);
    EXPECT_TRUE(stage.failure.startsWith(u"A verificação de integridade falhou: um pacote baixado não confere com o hash "
                                         u"do package-lock.json. Nada foi instalado."_s))
        << stage.failure.toStdString();
    // The stage reports the failed run, while isInstalled reports what is on disk, so both can
    // hold at once.
    EXPECT_TRUE(installer.isInstalled()) << "the bridge installed before is untouched";
    EXPECT_TRUE(QFileInfo::exists(runtime + u"/ran-better-sqlite3"_s));
    QFile kept(runtime + u"/node_modules/other/extra.txt"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().isEmpty()) << "the package installed before, not the altered one";
    EXPECT_TRUE(QDir(m_dir.path() + u"/data"_s).entryList({u"runtime.*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

