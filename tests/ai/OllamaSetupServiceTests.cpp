// The local model setup against the Ollama fake and fake `ollama` and `brew` programs:
// the status steps, the Homebrew install and its fallback, the installer's digest
// rule, the server start and the pull.
#include "ai/OllamaSetupService.h"
#include "ai/OllamaSetupSettings.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderTestSupport.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "support/fakes/OllamaFake.h"

using namespace orv;
using namespace orv::test;
using Kind = OllamaSetupStep::Kind;

namespace {

// Gives each test its own small machine: a temporary directory with a home, a directory of fake
// programs and a configuration that points at the fake server. The service then finds programs and
// servers as it would on a user's system, without touching a real installation.
class OllamaSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bin = dir.filePath(s("bin"));
        home = dir.filePath(s("home"));
        QDir().mkpath(bin);
        QDir().mkpath(home);
        // The login shell finds the fakes through the user's profile, as a real install would.
        saved = {qgetenv("HOME"), qgetenv("SHELL"), qgetenv("PATH")};
        qputenv("HOME", home.toLocal8Bit());
        // Fixed to bash because a login bash reads ~/.bash_profile, the file written next. Another
        // shell would look elsewhere and miss the fakes.
        qputenv("SHELL", "/bin/bash");
        // The fake directory goes in front of the existing PATH, so a fake wins over a real
        // program of the same name, while the ordinary tools stay reachable.
        writeFile(home + s("/.bash_profile"), "export PATH=\"" + bin.toLocal8Bit() + ":$PATH\"\n");
        persistence = std::make_unique<OrvPersistence>(dir.filePath(s("base")), writer);
        config = std::make_unique<ConfigStore>(*persistence, secrets);
        // Tests that need an absent or remote server overwrite this address later.
        config->set(Settings::ollamaBaseURL, server.baseUrl().toString());
    }

    // The environment belongs to the whole process, so the values changed in SetUp would otherwise
    // leak into the tests that run afterwards.
    void TearDown() override
    {
        qputenv("HOME", saved[0]);
        qputenv("SHELL", saved[1]);
        qputenv("PATH", saved[2]);
    }

    // Returns void because ASSERT_TRUE can be used only in a function without a result. Opening
    // with WriteOnly empties an existing file, so writing the same program again replaces its
    // behaviour.
    static void writeFile(const QString &path, const QByteArray &text, bool executable = false)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // A program on the profile's search path that records its arguments and runs `body`.
    void fakeProgram(const QString &name, const QByteArray &body)
    {
        // The script appends its arguments before it runs the body, so the call is recorded even
        // when the body exits with an error. Repeated calls in one test add lines to the same
        // record.
        writeFile(bin + u'/' + name,
                  "#!/bin/sh\necho \"$@\" >> \"" + dir.filePath(name + s(".args")).toLocal8Bit() + "\"\n" + body,
                  true);
    }

    QString argsOf(const QString &name) const
    {
        // No record file means the program did not run; tests use the empty string as proof of
        // that.
        QFile f(dir.filePath(name + s(".args")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    std::unique_ptr<OllamaSetupService> service(QStringList locations = {})
    {
        OllamaSetupService::Options o;
        o.programLocations = std::move(locations);
        // Set whether or not the file exists. A test creates it with fakeProgram or removes it to
        // make the start of the program fail.
        o.ollamaProgram = bin + s("/ollama");
        o.startWaitMs = 50;
        return std::make_unique<OllamaSetupService>(*config, o);
    }

    static void waitFor(OllamaSetupService &svc, std::function<bool()> done)
    {
        // qWaitFor keeps the event loop running while it polls, which the service needs to deliver
        // its results. After 15 seconds the assertion reports the current step. It leaves this
        // helper only, and the test itself goes on.
        ASSERT_TRUE(QTest::qWaitFor(done, 15000)) << int(svc.step().kind) << " " << svc.step().text.toStdString();
    }

    static bool settled(const OllamaSetupService &svc)
    {
        // Everything outside the three busy kinds counts as settled. Waiting on this right after a
        // call makes sense only if that call sets a busy step before it returns; otherwise the old
        // step would pass at once. Tests of startOllama therefore wait for a particular step or
        // log text.
        const Kind k = svc.step().kind;
        return k != Kind::checking && k != Kind::installingOllama && k != Kind::pullingModel;
    }

    // Members are destroyed in reverse order: the configuration goes before the persistence it was
    // built on, and the directory goes after both.
    QTemporaryDir dir;
    QString bin, home;
    QList<QByteArray> saved;
    InMemorySecretStore secrets;
    StoreWriter writer;
    std::unique_ptr<OrvPersistence> persistence;
    std::unique_ptr<ConfigStore> config;
    OllamaFake server;
};

TEST_F(OllamaSetupTest, StatusFollowsProgramServerAndModels)
{
    {
        auto svc = service();
        svc->checkStatus();
        waitFor(*svc, [&] { return settled(*svc); });
        // The fake server is reachable here as well, but without a program the result is still
        // notInstalled.
        EXPECT_EQ(svc->step().kind, Kind::notInstalled);
    }
    {
        // Found at a fixed location without a shell; the fake server lists models.
        const QString located = dir.filePath(s("ollama-at-fixed-place"));
        // An empty file without execute permission is enough, so being located depends on the file
        // being there and not on running it.
        writeFile(located, "");
        server.setModels({s("qwen2.5-coder:7b")});
        // The first location does not exist and has to be passed over for the second.
        auto svc = service({s("/nonexistent/ollama"), located});
        svc->checkStatus();
        waitFor(*svc, [&] { return settled(*svc); });
        EXPECT_EQ(svc->step().kind, Kind::ready);
        EXPECT_EQ(svc->installedModels(), QStringList{s("qwen2.5-coder:7b")});

        // The server goes away: installed but stopped, the list as it was.
        config->set(Settings::ollamaBaseURL, s("http://127.0.0.1:9"));
        // The same service instance sees the new address, so the setting is read again on each
        // check.
        svc->checkStatus();
        waitFor(*svc, [&] { return settled(*svc); });
        EXPECT_EQ(svc->step().kind, Kind::ollamaInstalled);
        EXPECT_EQ(svc->installedModels(), QStringList{s("qwen2.5-coder:7b")});
        // The configuration is shared by the blocks of this test, and the next one needs the fake
        // server again.
        config->set(Settings::ollamaBaseURL, server.baseUrl().toString());
    }
    {
        // Found through the login profile's search path; no model installed.
        fakeProgram(s("ollama"), "exit 0\n");
        server.setModels({});
        auto svc = service();
        svc->checkStatus();
        waitFor(*svc, [&] { return settled(*svc); });
        // Program and server are both there, but an empty model list stops one step short of
        // ready.
        EXPECT_EQ(svc->step().kind, Kind::ollamaRunning);
    }
}

TEST_F(OllamaSetupTest, BrewInstallAndItsFallbackWithoutADigest)
{
    fakeProgram(s("brew"), "exit 0\n");
    {
        auto svc = service();
        svc->installOllama();
        waitFor(*svc, [&] { return settled(*svc); });
        // No fake ollama exists in this test, so the success rests on the exit status of brew.
        EXPECT_EQ(svc->step().kind, Kind::ollamaInstalled);
        EXPECT_TRUE(svc->isOllamaInstalled());
        EXPECT_EQ(argsOf(s("brew")), s("install ollama"));
        EXPECT_TRUE(svc->installLog().startsWith(s("Homebrew detectado. Instalando Ollama via brew...")));
        EXPECT_TRUE(svc->installLog().endsWith(s("Ollama instalado com sucesso via Homebrew.")));
    }
    fakeProgram(s("brew"), "echo 'Error: no bottle'\nexit 1\n");
    // An installer address that answers: with no digest configured it is never asked.
    config->set(Settings::ollamaInstallerURL, server.url(s("/install.sh")).toString());
    // A new service starts with an empty log, so the texts checked below come from the failing
    // run.
    auto svc = service();
    svc->installOllama();
    waitFor(*svc, [&] { return settled(*svc); });
    const QString log = svc->installLog();
    EXPECT_TRUE(log.contains(s("Homebrew detectado. Instalando Ollama via brew...")));
    EXPECT_TRUE(log.contains(s("Error: no bottle")));
    EXPECT_TRUE(log.contains(s("Falha no brew install. Tentando instalador oficial...")));
    EXPECT_TRUE(log.contains(s("Baixando instalador oficial do Ollama...")));
    EXPECT_EQ(svc->step().kind, Kind::error);
    EXPECT_EQ(svc->step().text, s("Não foi possível instalar o Ollama. Tente manualmente: ") + svc->downloadPage());
    // The log announces the download, yet the server saw no request: the missing digest stops the
    // installer before its address is contacted.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(OllamaInstaller, RunsOnlyWhenItsDigestMatches)
{
    const QByteArray script = "#!/bin/sh\necho install\n";
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex());
    // A digest matches regardless of letter case and surrounding white space, but one extra byte
    // in the script is enough to refuse it. A blank digest refuses every body tried with it, even
    // an empty one.
    struct Case {
        QByteArray body;
        QString digest;
        bool runs;
    } cases[] = {
        {script, digest, true},
        {script, digest.toUpper() + s("\n"), true},
        {script + " ", digest, false},
        {script, QString(), false},
        {QByteArray(), s("  "), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OllamaSetupService::installerMatches(c.body, c.digest), c.runs) << c.digest.toStdString();
}

TEST_F(OllamaSetupTest, InstallerRunsOnlyOverHttpsWithADigestAndNeverForARemoteServer)
{
    // A digest, but a plain http address: refused before any request.
    config->set(Settings::ollamaInstallerSHA256, QString(64, u'a'));
    // With a digest of 64 hex digits set, the refusal has to come from the "http" scheme of this
    // address and not from a missing digest.
    config->set(Settings::ollamaInstallerURL, server.url(s("/install.sh")).toString());
    bool asked = false;
    {
        auto svc = service();
        // Connected before the install starts so that a password request cannot slip by. The
        // handler answers with no password, so the service would not be left waiting for one.
        QObject::connect(svc.get(), &OllamaSetupService::sudoPasswordNeeded,
                         [&](const OllamaSetupService::SudoAnswer &answer) {
                             asked = true;
                             answer(std::nullopt);
                         });
        svc->installOllama();
        waitFor(*svc, [&] { return settled(*svc); });
        EXPECT_EQ(svc->step().kind, Kind::error);
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(asked);

    // A server elsewhere is only checked: no brew, no installer, no start.
    fakeProgram(s("brew"), "exit 0\n");
    fakeProgram(s("ollama"), "exit 0\n");
    // This address lies in a range reserved for documentation, so no real machine is meant to
    // answer there.
    config->set(Settings::ollamaBaseURL, s("http://192.0.2.1:11434"));
    auto svc = service();
    EXPECT_FALSE(svc->serverIsLocal());
    svc->installOllama();
    waitFor(*svc, [&] { return settled(*svc); });
    EXPECT_EQ(svc->step().kind, Kind::error);
    // A working brew is on the search path, so an empty record shows that it was passed over on
    // purpose.
    EXPECT_TRUE(argsOf(s("brew")).isEmpty());
    svc->startOllama();
    // A launch would come before the check that then finds no server there.
    waitFor(*svc, [&] { return svc->installLog().contains(s("Ollama não iniciou")); });
    // The fake ollama would have recorded "serve" had it been launched.
    EXPECT_TRUE(argsOf(s("ollama")).isEmpty());
}

TEST_F(OllamaSetupTest, StartFindsARunningServerAndAppendsToTheLog)
{
    fakeProgram(s("ollama"), "exit 0\n");
    server.setModels({s("llama3.1:8b")});
    auto svc = service();
    svc->startOllama();
    // The fake program exits at once, so readiness comes from the server that already answers and
    // from its one listed model.
    waitFor(*svc, [&] { return svc->step().kind == Kind::ready; });
    EXPECT_EQ(svc->installLog(), s("Iniciando Ollama em background...\nOllama está rodando."));
    (void)QTest::qWaitFor([&] { return !argsOf(s("ollama")).isEmpty(); }, 3000);
    // The record is written by a separate process and may come after the ready step, hence the
    // wait of up to 3 seconds before it. The result of that wait is ignored because this
    // comparison reports the failure.
    EXPECT_EQ(argsOf(s("ollama")), s("serve"));

    config->set(Settings::ollamaBaseURL, s("http://127.0.0.1:9"));
    svc->startOllama();
    waitFor(*svc, [&] { return svc->step().kind == Kind::error; });
    EXPECT_EQ(svc->step().text, s("Não foi possível iniciar o Ollama. Rode 'ollama serve' manualmente."));
    // Checks the end alone, since the second start adds to the log of the first.
    EXPECT_TRUE(svc->installLog().endsWith(s("Ollama não iniciou. Tente rodar 'ollama serve' no terminal.")));
}

TEST_F(OllamaSetupTest, PullShowsProgressAndEndsReadyOrInError)
{
    const QString model = s("qwen2.5-coder:7b");
    // Prints one real line and one made of spaces. The second must not replace the progress text.
    fakeProgram(s("ollama"), "echo 'pulling manifest'\nprintf '   \\n'\nexit 0\n");
    server.setModels({});
    auto svc = service();
    QStringList progress;
    // The signal also fires for changes other than progress, so a text equal to the last one is
    // not recorded again.
    QObject::connect(svc.get(), &OllamaSetupService::changed, [&] {
        if (progress.isEmpty() || progress.last() != svc->pullProgress())
            progress.append(svc->pullProgress());
    });
    svc->pullModel(model);
    // Checked without waiting: the step has to change before pullModel returns, which the
    // settled() wait below relies on.
    EXPECT_EQ(svc->step(), (OllamaSetupStep{Kind::pullingModel, model}));
    waitFor(*svc, [&] { return settled(*svc); });
    // It used to say "Ollama pronto — 0 modelo(s)" when the pull left nothing installed.
    EXPECT_EQ(svc->step().text, s("O download de qwen2.5-coder:7b terminou, mas o Ollama não lista o modelo. Tente de novo."));
    EXPECT_EQ(argsOf(s("ollama")), s("pull ") + model);

    server.setModels({model});
    // The connection stays in place for the rest of the test; clearing makes the first entry
    // belong to the second pull.
    progress.clear();
    svc->pullModel(model);
    waitFor(*svc, [&] { return settled(*svc); });
    EXPECT_EQ(svc->step().kind, Kind::ready);
    EXPECT_EQ(svc->installedModels(), QStringList{model});
    EXPECT_EQ(progress.first(), s("Iniciando download de qwen2.5-coder:7b..."));
    EXPECT_TRUE(progress.contains(s("pulling manifest")));
    EXPECT_FALSE(progress.contains(s("")));
    EXPECT_EQ(svc->pullProgress(), model + s(" instalado com sucesso!"));

    fakeProgram(s("ollama"), "echo 'error: connection reset'\nexit 1\n");
    svc->pullModel(s("mistral:7b"));
    waitFor(*svc, [&] { return settled(*svc); });
    EXPECT_EQ(svc->step().text, s("Falha ao baixar mistral:7b. Verifique sua conexão."));
    // After a failed pull the progress keeps the program's last output, while the step carries the
    // advice for the user.
    EXPECT_EQ(svc->pullProgress(), s("error: connection reset"));

    // With the program gone the process cannot start at all, which gives a different text from a
    // program that ran and failed.
    QFile::remove(bin + s("/ollama"));
    svc->pullModel(model);
    waitFor(*svc, [&] { return settled(*svc); });
    EXPECT_TRUE(svc->step().text.startsWith(s("Falha ao executar ollama pull: "))) << svc->step().text.toStdString();
}

} // namespace
