// The local engine: the contract with the transcriber script (command line,
// environment, progress lines, result JSON, exit status) run by a stand-in script in a
// real virtual environment, the bundled script's own refusal, the installer's checks
// and its failure when pip cannot reach an index, and the ffmpeg toolbox on audio and
// video made for the test.
#include "../files/FilesTestSupport.h"
#include "config/ConfigStore.h"
#include "config/MediaSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "files/ToolRunner.h"
#include "media/AudioExtractor.h"
#include "media/LocalWhisperInstaller.h"
#include "media/LocalWhisperService.h"
#include "media/MediaTranscriptionPipeline.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks the local transcription engine with real processes: a Python interpreter, pip and ffmpeg,
// with tests skipped where the tool they need is absent. The LocalRuntime tests share one virtual
// environment; transcribe() selects the script's answer through the "mode" file and lastCall()
// reads back what the script received. The Installer tests start LocalWhisperInstaller, follow its
// stages through the event loop, then inspect the runtime folder and the recorded version. The
// AudioTools tests have ffmpeg generate their media and measure the pieces and tracks cut from it.
std::optional<QString> python()
{
    return LocalWhisperInstaller::findPython();
}

// Stands in for the transcriber: writes what it was given to call.json beside it (and
// which of the application's keys it saw), then answers as the file "mode" says.
const char kFakeScript[] = R"PY(import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "call.json"), "w") as f:
    json.dump({"argv": sys.argv[1:], "model": os.environ.get("WHISPER_MODEL"), "path": os.environ.get("PATH"),
               "keys": [k for k in ("OPENAI_API_KEY", "GH_TOKEN") if k in os.environ]}, f)
with open(os.path.join(here, "mode")) as f:
    mode = f.read()
err = lambda line: print(line, file=sys.stderr, flush=True)
if mode == "text":
    err("PROGRESS:probe"); err("progress:lower case is a diagnostic"); err("PROGRESS:primary")
    print(json.dumps({"text": " só texto ", "segments": [{"start": 0, "end": 1.5, "text": " a "}, {"start": 2, "text": "b"}]}))
elif mode == "error":
    print(json.dumps({"error": "Memória insuficiente", "text": "ignorado"}))
elif mode == "emptyError":
    print(json.dumps({"error": "", "edited_text": "  editado  ", "review_required": True, "similarity": 0.5}))
elif mode == "partial":
    print(json.dumps({"text": "parcial"})); sys.exit(2)
elif mode == "crash":
    err("Traceback (most recent call last):"); err("RuntimeError: " + "x" * 400); print("{}"); sys.exit(2)
elif mode == "silent":
    sys.exit(1)
elif mode == "big":
    print(json.dumps({"text": "y" * 300000}))
)PY";

// The environment is made once and shared by every test of the suite, while the audio file and the
// recorded phases are new for each test. The mode file and call.json live in the shared folder and
// are overwritten, so lastCall() tells only of the latest run.
class LocalRuntime : public TempTree {
protected:
    static void SetUpTestSuite()
    {
        // Created before the interpreter is looked for, so the tests have a folder to name in
        // either case. On the early return s_ready stays false and SetUp() skips each test.
        s_runtime = new QTemporaryDir;
        const auto interpreter = python();
        if (!interpreter)
            return;
        // Without pip: the contract needs only the interpreter.
        ToolRun run;
        run.program = *interpreter;
        run.arguments = {u"-m"_s, u"venv"_s, u"--without-pip"_s, s_runtime->filePath(u".venv"_s)};
        s_ready = ToolRunner::run(run).succeeded();
        // The service expects the script under this name, beside the .venv folder.
        QFile script(s_runtime->filePath(u"transcriber.py"_s));
        // The script is written only if the environment was made. The file closes when this
        // function ends, so its contents are on disk before the first test runs.
        s_ready = s_ready && script.open(QIODevice::WriteOnly) && script.write(kFakeScript) > 0;
    }
    static void TearDownTestSuite() { delete s_runtime; }

    void SetUp() override
    {
        TempTree::SetUp();
        // Skipping in SetUp() also keeps the test body from running, so the tests need no check of
        // their own.
        if (!s_ready)
            GTEST_SKIP() << "no Python 3.10+ with venv";
        // The script that answers here never opens the audio; it only records the path it was
        // given.
        put(u"fala.wav"_s);
    }
    // Runs the service once in the given mode and gathers its phases. The runtime passed has no
    // ffmpeg and is marked as ready, so nothing looks for an installation.
    std::expected<WhisperResult, LocalWhisperService::ServiceError> transcribe(const char *mode, bool verify = false)
    {
        QFile file(s_runtime->filePath(u"mode"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(mode) >= 0);
        // Closed before the run, because the script reads the mode from another process and
        // buffered bytes would not be there yet.
        file.close();
        // Cleared on each call, so a test with several runs sees the phases of the last one only.
        phases.clear();
        return LocalWhisperService::transcribe(path(u"fala.wav"_s), u"small"_s, verify,
                                               [this](const QString &phase) { phases.append(phase); },
                                               {s_runtime->path(), std::nullopt, true});
    }
    // Gives an empty object if the file cannot be read, which makes the comparisons that follow
    // fail instead of crash.
    static QJsonObject lastCall()
    {
        QFile file(s_runtime->filePath(u"call.json"_s));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // Owned by the suite: made in SetUpTestSuite() and deleted in TearDownTestSuite(), which also
    // removes the folder.
    static inline QTemporaryDir *s_runtime = nullptr;
    static inline bool s_ready = false;
    QStringList phases;
};

} // namespace

TEST_F(LocalRuntime, ScriptGetsItsCommandLineAndReportsPhasesAndTheResult)
{
    // Keys of the application's: the script, which reaches the network, never sees them.
    qputenv("OPENAI_API_KEY", "sk-planted");
    qputenv("GH_TOKEN", "ghp_planted");
    const auto result = transcribe("text");
    // Removed before the first ASSERT, which would leave the test at once and let the planted
    // values reach later tests.
    qunsetenv("OPENAI_API_KEY");
    qunsetenv("GH_TOKEN");
    ASSERT_TRUE(result.has_value()) << result.error().userText().toStdString();
    // The script sends no edited text, so that field is filled from the text with its outer spaces
    // trimmed, while the text itself stays exactly as sent.
    EXPECT_EQ(result->text, u" só texto "_s);
    EXPECT_EQ(result->editedText, u"só texto"_s);
    // The second segment has no "end" and is left out; the first keeps its spaces.
    EXPECT_EQ(result->segments, (QList<WhisperSegment>{{0, 1.5, u" a "_s}}));
    // Values the script did not send take defaults: no duration is 0, no similarity is 1.0, and no
    // review is asked for.
    EXPECT_DOUBLE_EQ(result->duration, 0);
    EXPECT_DOUBLE_EQ(result->similarity, 1.0);
    EXPECT_FALSE(result->reviewRequired);
    EXPECT_EQ(result->engine, u"local-whisper"_s);
    // This is the default for an answer that names no model. The request asked for "small", so the
    // field does not repeat what was asked.
    EXPECT_EQ(result->model, u"turbo"_s);
    // Only lines with the upper-case PROGRESS: prefix are phases; the lower-case one in between is
    // treated as diagnostic output.
    EXPECT_EQ(phases, (QStringList{u"probe"_s, u"primary"_s}));

    const QJsonObject call = lastCall();
    QStringList argv;
    for (const QJsonValue &arg : call.value(u"argv"_s).toArray())
        argv.append(arg.toString());
    // The script records its arguments without its own path. The --ffmpeg option is absent because
    // the runtime names no ffmpeg.
    EXPECT_EQ(argv, (QStringList{u"--audio"_s, path(u"fala.wav"_s), u"--model"_s, u"small"_s, u"--no-verify"_s}));
    // The model is passed twice, on the command line and in WHISPER_MODEL, and both must agree.
    EXPECT_EQ(call.value(u"model"_s).toString(), u"small"_s);
    // The usual system folders are put in front of whatever PATH follows them.
    EXPECT_TRUE(call.value(u"path"_s).toString().startsWith(u"/usr/local/bin:/usr/bin:/bin:"_s));
    EXPECT_TRUE(call.value(u"keys"_s).toArray().isEmpty()) << "no key of the application's reaches the script";
}

TEST_F(LocalRuntime, ErrorsAndExitStatusesFollowTheContract)
{
    using Kind = LocalWhisperService::ServiceError::Kind;
    // The error wins although the script also sends a text and exits with status 0.
    EXPECT_EQ(transcribe("error").error(), (LocalWhisperService::ServiceError{Kind::failed, u"Memória insuficiente"_s}));
    // An empty error is none; the edited text stands in for a missing text.
    const auto edited = transcribe("emptyError");
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->text, u"editado"_s);
    EXPECT_TRUE(edited->reviewRequired);
    EXPECT_DOUBLE_EQ(edited->similarity, 0.5);
    // A text with a failing status is still a result.
    EXPECT_EQ(transcribe("partial").value().text, u"parcial"_s);
    // Failing without text: the last diagnostic line, cut to its last 300 characters.
    const auto crash = transcribe("crash");
    ASSERT_FALSE(crash.has_value());
    // The last line is "RuntimeError: " and 400 times x, 414 characters in all. Keeping the last
    // 300 cuts off the prefix and leaves only x. The "{}" on standard output holds no text, so the
    // failing status decides.
    EXPECT_EQ(crash.error().message, QString(300, u'x'));
    // With nothing on either stream there is no line to quote, so the general message is used.
    EXPECT_EQ(transcribe("silent").error().userText(), u"O Whisper local devolveu uma resposta inválida."_s);
    // A result bigger than a pipe's buffer arrives whole.
    EXPECT_EQ(transcribe("big").value().text.size(), 300000);
    // The same working folder with its ready flag off: the call is refused on the flag alone,
    // without trying the script.
    EXPECT_EQ(LocalWhisperService::transcribe(path(u"fala.wav"_s), u"turbo"_s, true, {}, {s_runtime->path(), {}, false})
                  .error()
                  .userText(),
              u"Whisper local não está pronto. Abra Configurações → Transcrição e instale o runtime."_s);
}

TEST_F(LocalRuntime, VerifyAndFfmpegReachTheCommandLine)
{
    const auto ffmpeg = AudioExtractor::findFFmpeg();
    if (!ffmpeg)
        GTEST_SKIP() << "no ffmpeg";
    // The folder /rt does not have to exist, since arguments() only puts the command line together
    // and starts nothing.
    LocalWhisperService::Runtime runtime{u"/rt"_s, ffmpeg, true};
    QStringList args = LocalWhisperService::arguments(runtime, u"/a/b.wav"_s, u"turbo"_s, true);
    EXPECT_EQ(args.mid(0, 6), (QStringList{u"/rt/transcriber.py"_s, u"--audio"_s, u"/a/b.wav"_s, u"--model"_s,
                                           u"turbo"_s, u"--verify"_s}));
    EXPECT_EQ(args.mid(6, 2), (QStringList{u"--ffmpeg"_s, *ffmpeg}));
    const QString ffprobe = QFileInfo(*ffmpeg).absolutePath() + u"/ffprobe"_s;
    // The first eight entries are fixed by then, so whatever is left must be the ffprobe pair, or
    // nothing where ffmpeg has no executable ffprobe next to it.
    EXPECT_EQ(args.mid(8), (QFileInfo(ffprobe).isExecutable() ? QStringList{u"--ffprobe"_s, ffprobe} : QStringList()));
    // No executable ffprobe beside it: the ffmpeg pair ends the line.
    put(u"bin/ffmpeg"_s);
    runtime.ffmpeg = path(u"bin/ffmpeg"_s);
    // Skips the five entries already checked above (script, --audio, its path, --model, its name)
    // and starts at the verify switch.
    EXPECT_EQ(LocalWhisperService::arguments(runtime, u"/a/b.wav"_s, u"turbo"_s, false).mid(5),
              (QStringList{u"--no-verify"_s, u"--ffmpeg"_s, path(u"bin/ffmpeg"_s)}));
}

TEST_F(LocalRuntime, BundledScriptRefusesAMissingFileWithoutLoadingAModel)
{
    // Only the name is stored here. The resource has to exist when the file is opened, after the
    // installer has been constructed.
    QFile bundled(u":/orv/whisper-local/transcriber.py"_s);
    // Constructing the installer links in the bundled files.
    QTemporaryDir settings;
    StoreWriter writer;
    OrvPersistence persistence{settings.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    LocalWhisperInstaller installer(config, {path(u"rt"_s), {}, {}, {}});
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    folder(u"rt"_s);
    // Borrows the suite's environment through a link. It was made without pip and has no packages,
    // so a script that imported the speech library before checking the file would fail with other
    // words.
    ASSERT_TRUE(QFile::link(s_runtime->filePath(u".venv"_s), path(u"rt/.venv"_s)));
    put(u"rt/transcriber.py"_s, bundled.readAll());
    // No sumiu.wav was created. The path in the expected message shows that the argument arrived
    // intact.
    const auto result = LocalWhisperService::transcribe(path(u"sumiu.wav"_s), u"tiny"_s, false, {},
                                                        {path(u"rt"_s), std::nullopt, true});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().userText(), u"Arquivo de áudio não encontrado: "_s + path(u"sumiu.wav"_s));
}

// ---- The installer ----------------------------------------------------------------------

class Installer : public TempTree {
protected:
    // Runs the event loop so that the installer's signals are delivered. It does not report a
    // timeout: each caller checks the stage afterwards. The long default leaves time for a real
    // environment and a real pip.
    void waitFor(LocalWhisperInstaller &installer, const std::function<bool()> &done, int ms = 120000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // New for each test, so no version is recorded as installed at the start. As persistence and
    // config are built from the members above them, their order must stay.
    QTemporaryDir settings;
    StoreWriter writer;
    OrvPersistence persistence{settings.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
};

// Starts with the files in place and changes one condition at a time: a version other than the
// expected one, then the right one, then ffmpeg gone. The src folder is never created, so being
// ready does not depend on the installation sources.
TEST_F(Installer, ReadinessNeedsTheEnvironmentTheScriptTheVersionAndFfmpeg)
{
    folder(u"rt/.venv/bin"_s);
    put(u"rt/.venv/bin/python3"_s);
    // The execute bit is set because a plain file would not pass as the environment's interpreter.
    QFile::setPermissions(path(u"rt/.venv/bin/python3"_s), QFile::ReadOwner | QFile::ExeOwner);
    put(u"rt/transcriber.py"_s);
    // Captured by reference in the finder below, so resetting it later looks to the installer as
    // if ffmpeg had been removed.
    std::optional<QString> ffmpeg = u"/usr/bin/ffmpeg"_s;
    LocalWhisperInstaller installer(config, {path(u"rt"_s), path(u"src"_s), [&ffmpeg] { return ffmpeg; },
                                             [] { return std::optional<QString>(u"/usr/bin/python3"_s); }});
    QSignalSpy refreshed(&installer, &LocalWhisperInstaller::refreshed);
    const auto refresh = [&] {
        installer.refresh();
        // The check finishes asynchronously, and wait() counts only a signal that arrives while it
        // is waiting. Reading the stage right after refresh() could show the previous result.
        ASSERT_TRUE(refreshed.wait(5000));
    };
    EXPECT_FALSE(installer.isReady()); // nothing found yet
    config.set(Settings::whisperInstalledVersion, u"0.9.0"_s);
    refresh();
    EXPECT_FALSE(installer.isReady());
    // An outdated version is no failure: the stage stays at its initial value, as if nothing had
    // been installed.
    EXPECT_EQ(installer.stage(), LocalWhisperInstaller::Stage{});
    EXPECT_EQ(installer.pythonPath(), u"/usr/bin/python3"_s);
    config.set(Settings::whisperInstalledVersion, u"1.0.0"_s);
    refresh();
    EXPECT_EQ(installer.stage().kind, LocalWhisperInstaller::Stage::Kind::ready);
    // With the files and the version still right, losing ffmpeg alone turns ready into a failure
    // that says what to install.
    ffmpeg.reset();
    refresh();
    EXPECT_FALSE(installer.isReady());
    EXPECT_EQ(installer.stage(),
              LocalWhisperInstaller::Stage::failed(u"FFmpeg não encontrado. Instale com sudo apt install ffmpeg."_s));
    // A failure stays through a refresh that finds nothing better.
    refresh();
    EXPECT_EQ(installer.stage().kind, LocalWhisperInstaller::Stage::Kind::failed);
}

TEST_F(Installer, MissingPiecesFailBeforeAnythingIsWritten)
{
    // The src folder is absent here as well, yet the message names Python, so the interpreter is
    // checked before the sources.
    LocalWhisperInstaller noPython(config, {path(u"rt"_s), path(u"src"_s), [] { return std::optional<QString>(u"/ff"_s); },
                                            [] { return std::optional<QString>(); }});
    noPython.reinstall();
    waitFor(noPython, [&] { return noPython.stage().kind == LocalWhisperInstaller::Stage::Kind::failed; }, 5000);
    EXPECT_EQ(noPython.stage().message, u"Python 3.10+ não encontrado. Instale com: sudo apt install python3 python3-venv"_s);
    // The failure comes before the runtime folder is made.
    EXPECT_FALSE(exists(u"rt"_s));

    const auto interpreter = python();
    // Skipped only at this point, so the first half also runs on a machine without a suitable
    // Python.
    if (!interpreter)
        GTEST_SKIP() << "no Python 3.10+";
    LocalWhisperInstaller noSources(config, {path(u"rt"_s), path(u"missing"_s), [] { return std::optional<QString>(u"/ff"_s); },
                                             [&] { return interpreter; }});
    noSources.reinstall();
    waitFor(noSources, [&] { return noSources.stage().kind == LocalWhisperInstaller::Stage::Kind::failed; }, 5000);
    EXPECT_EQ(noSources.stage().message, u"Fontes do Whisper local não estão no app. Reinstale o OrvaneTerm."_s);
}

// pip may look nowhere but a folder of the test's: no index, as on a machine offline.
class OfflinePip {
public:
    // Changes the environment of the whole process, which the pip started by the installer
    // inherits. Pointing PIP_CONFIG_FILE at /dev/null keeps pip from loading the configuration
    // files of the machine, which could name an index.
    explicit OfflinePip(const QString &wheels)
    {
        const std::pair<const char *, QByteArray> values[] = {
            {"PIP_NO_INDEX", "1"}, {"PIP_FIND_LINKS", wheels.toUtf8()}, {"PIP_CONFIG_FILE", "/dev/null"}};
        for (const auto &[name, value] : values) {
            // Tells an unset variable from one set to an empty value, so the destructor can bring
            // back exactly what was there.
            m_saved.append(std::make_pair(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt));
            qputenv(name, value);
        }
    }
    // Puts the old values back on every way out of the test, a failed ASSERT or a skip included.
    ~OfflinePip()
    {
        for (const auto &[name, value] : m_saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    // The names are string literals, which live as long as the program, so keeping bare pointers
    // is enough.
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Sixty-four hexadecimal digits, the length of a SHA-256 hash: enough to pass the check of form in
// tests that never get as far as comparing contents.
const QString kFakeHash = QString(64, u'a');

TEST(LocalWhisperRequirements, EveryRequirementNeedsAPinAndASha256Hash)
{
    const struct {
        const char *name;
        QByteArray file;
        // The requirements to be reported, without their hash options or comments, in file order;
        // empty when the file is accepted.
        QStringList unhashed;
    } cases[] = {
        {"hashed_on_continued_lines", "# head\n\nnumpy==2.2.6 \\\n    --hash=sha256:" + kFakeHash.toUtf8() + " \\\n"
                                      "    --hash=sha256:" + kFakeHash.toUtf8() + "  # via whisper\n", {}},
        {"pinned_without_hash", "torch==2.8.0\n", {u"torch==2.8.0"_s}},
        {"hashed_but_not_pinned", "tqdm>=4 --hash=sha256:" + kFakeHash.toUtf8() + "\n", {u"tqdm>=4"_s}},
        {"a_short_or_other_hash", "a==1 --hash=sha256:abc\nb==1 --hash=md5:" + kFakeHash.toUtf8() + "\n", {u"a==1"_s, u"b==1"_s}},
        {"an_included_file", "-r more.txt\n--only-binary :all:\n", {u"-r more.txt"_s}},
    };
    // A hash alone is not enough: "tqdm>=4" is reported although it has one, because it fixes no
    // version. A three-digit sha256 and a full-length md5 count as no hash. "-r more.txt" is
    // reported as it brings in requirements from elsewhere, while --only-binary names no package
    // and passes.
    for (const auto &c : cases)
        EXPECT_EQ(LocalWhisperInstaller::unhashedRequirements(c.file), c.unhashed) << c.name;
}

TEST_F(Installer, RequirementsWithoutHashesAreRefusedBeforeAnythingIsWritten)
{
    const auto interpreter = python();
    if (!interpreter)
        GTEST_SKIP() << "no Python 3.10+";
    put(u"src/transcriber.py"_s, "print('{}')\n");
    // The build requirements are in order, so the refusal can only come from the second file.
    put(u"src/requirements-build.txt"_s, "pip==25.1.1 --hash=sha256:" + kFakeHash.toUtf8() + "\n");
    // One requirement of the two lacks a hash. The message must name that one and leave out torch.
    put(u"src/requirements.txt"_s, "# pinned only\nopenai-whisper==20250625\ntorch==2.8.0 --hash=sha256:" + kFakeHash.toUtf8() + "\n");
    LocalWhisperInstaller installer(config, {path(u"rt"_s), path(u"src"_s), [] { return std::optional<QString>(u"/ff"_s); },
                                             [&] { return interpreter; }});
    installer.reinstall();
    waitFor(installer, [&] { return installer.stage().kind == LocalWhisperInstaller::Stage::Kind::failed; }, 10000);
    EXPECT_EQ(installer.stage().message,
              u"Os requisitos do Whisper local não trazem o hash de cada pacote (faltam em: openai-whisper==20250625); "
              u"sem eles nada pode ser verificado, e nada foi instalado. Reinstale o OrvaneTerm."_s);
    // The pattern covers the runtime folder and any work folder whose name begins with it, hidden
    // ones included.
    EXPECT_TRUE(QDir(tmp.path()).entryList({u"rt*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Follows an install that passes every check of its own and breaks off inside pip, once an
// environment has been created that must be cleared away again.
TEST_F(Installer, PipThatCannotReachAnIndexFailsWithItsLastLineAndLeavesNothing)
{
    const auto interpreter = python();
    if (!interpreter)
        GTEST_SKIP() << "no Python 3.10+";
    put(u"src/transcriber.py"_s, "print('{}')\n");
    // The hash has a valid form, so the requirements check lets it through and pip is the one to
    // fail.
    put(u"src/requirements-build.txt"_s, "orv-no-such-package==1.0 --hash=sha256:" + kFakeHash.toUtf8() + "\n");
    put(u"src/requirements.txt"_s, "orv-no-such-package==1.0 --hash=sha256:" + kFakeHash.toUtf8() + "\n");
    folder(u"wheels"_s);
    // Made before the installer, so it is destroyed after it and the variables stay set for as
    // long as the installer exists.
    const OfflinePip offline(path(u"wheels"_s));
    LocalWhisperInstaller installer(config, {path(u"rt"_s), path(u"src"_s), [] { return std::optional<QString>(u"/ff"_s); },
                                             [&] { return interpreter; }});
    QList<LocalWhisperInstaller::Stage::Kind> stages;
    QObject::connect(&installer, &LocalWhisperInstaller::changed, &installer, [&] {
        // The signal may come more than once within a stage, so repeats in a row are dropped and
        // the list holds only the transitions.
        if (stages.isEmpty() || stages.last() != installer.stage().kind)
            stages.append(installer.stage().kind);
    });
    installer.reinstall();
    // Waits for either ending, so an unexpected success fails the next ASSERT right away instead
    // of using up the two minutes.
    waitFor(installer, [&] {
        return installer.stage().kind == LocalWhisperInstaller::Stage::Kind::failed
               || installer.stage().kind == LocalWhisperInstaller::Stage::Kind::ready;
    });
    using Kind = LocalWhisperInstaller::Stage::Kind;
    ASSERT_EQ(installer.stage().kind, Kind::failed);
    EXPECT_TRUE(installer.stage().message.contains(u"orv-no-such-package"_s)) << installer.stage().message.toStdString();
    // The failure message is the last line pip printed, which is what tells the user which package
    // could not be found.
    EXPECT_EQ(installer.lastLogLine(), installer.stage().message);
    // The failure comes straight after installingDeps: no later stage is entered once pip has
    // failed.
    EXPECT_EQ(stages, (QList<Kind>{Kind::checking, Kind::copying, Kind::creatingVenv, Kind::installingDeps, Kind::failed}));
    // Nothing half installed, and the runtime is not recorded as installed.
    EXPECT_TRUE(QDir(tmp.path()).entryList({u"rt*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // The version must stay unset, since a recorded one would let a later refresh take the runtime
    // for installed.
    EXPECT_EQ(config.get(Settings::whisperInstalledVersion), std::nullopt);
}

// Real pip over wheels made here: the hashed files make a runtime that works where it is
// put; a wheel that differs from its hash fails the install in words, and the runtime
// installed before stays as it was.
TEST_F(Installer, HashedWheelsMakeTheRuntimeAndAMismatchLeavesTheOldOne)
{
    const auto interpreter = python();
    if (!interpreter)
        GTEST_SKIP() << "no Python 3.10+";
    folder(u"wheels"_s);
    // A pure wheel of `name` 1.0 whose module holds VALUE; prints the wheel's sha256.
    const auto wheel = [&](const char *name, const char *value) {
        // A wheel is a zip with the module and three metadata files. RECORD lists the sha256 and
        // size of each file but leaves both blank for its own line, since it cannot contain its
        // own hash. The printed digest is that of the whole archive, which is what pip compares
        // with --hash.
        const char script[] = R"PY(import base64, hashlib, sys, zipfile
name, value, out = sys.argv[1:4]
info = name + "-1.0.dist-info/"
files = {name + "/__init__.py": "VALUE = %r\n" % value,
         info + "METADATA": "Metadata-Version: 2.1\nName: %s\nVersion: 1.0\n" % name,
         info + "WHEEL": "Wheel-Version: 1.0\nGenerator: orv-test\nRoot-Is-Purelib: true\nTag: py3-none-any\n"}
record = ""
for path, text in files.items():
    digest = base64.urlsafe_b64encode(hashlib.sha256(text.encode()).digest()).rstrip(b"=").decode()
    record += "%s,sha256=%s,%d\n" % (path, digest, len(text.encode()))
files[info + "RECORD"] = record + info + "RECORD,,\n"
whl = "%s/%s-1.0-py3-none-any.whl" % (out, name)
with zipfile.ZipFile(whl, "w") as z:
    for path, text in files.items():
        z.writestr(path, text)
print(hashlib.sha256(open(whl, "rb").read()).hexdigest())
)PY";
        QProcess make;
        make.start(*interpreter, {u"-c"_s, QString::fromUtf8(script), QString::fromLatin1(name), QString::fromLatin1(value),
                                  path(u"wheels"_s)});
        EXPECT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
        // Trimmed, because the line break after the digest would otherwise end up inside the
        // requirement line.
        return make.readAllStandardOutput().trimmed();
    };
    // One package for each requirements file, so both installation steps have something real to
    // install and verify.
    const QByteArray buildHash = wheel("orvbuild", "tools");
    const QByteArray demoHash = wheel("orvdemo", "one");
    // Stops here if the wheel was not made; an empty hash would fail later with a message about
    // something else.
    ASSERT_EQ(demoHash.size(), 64);
    put(u"src/transcriber.py"_s, "print('{}')\n");
    put(u"src/requirements-build.txt"_s, "orvbuild==1.0 \\\n    --hash=sha256:" + buildHash + "\n");
    put(u"src/requirements.txt"_s, "orvdemo==1.0 --hash=sha256:" + demoHash + "\n");
    const OfflinePip offline(path(u"wheels"_s));
    LocalWhisperInstaller installer(config, {path(u"rt"_s), path(u"src"_s), [] { return std::optional<QString>(u"/ff"_s); },
                                             [&] { return interpreter; }});
    using Kind = LocalWhisperInstaller::Stage::Kind;
    const auto install = [&] {
        // The second install begins while the stage still shows the ready of the first. Without
        // this flag the wait would end at once and return the old result, so an ending counts only
        // after checking has been seen.
        bool began = false;
        const QMetaObject::Connection heard = QObject::connect(&installer, &LocalWhisperInstaller::changed, [&] {
            began = began || installer.stage().kind == Kind::checking;
        });
        installer.reinstall();
        waitFor(installer, [&] {
            return began && (installer.stage().kind == Kind::failed || installer.stage().kind == Kind::ready);
        });
        // The connection refers to the local flag, so it must be gone before this function
        // returns.
        QObject::disconnect(heard);
        return installer.stage();
    };
    // Asks the installed environment itself, through its interpreter at the final path. An
    // environment that only worked in the folder where it was built would print nothing here. The
    // answer is also empty if the process does not finish in 30 seconds.
    const auto installedValue = [&] {
        QProcess python;
        python.start(path(u"rt/.venv/bin/python3"_s), {u"-c"_s, u"import orvdemo; print(orvdemo.VALUE)"_s});
        return python.waitForFinished(30000) ? python.readAllStandardOutput().trimmed() : QByteArray();
    };
    // The dot in the pattern matters: rt itself exists by now, and only neighbours such as
    // "rt.something" count as remains of an install.
    const auto leftovers = [&] {
        return QDir(tmp.path()).entryList({u"rt.*"_s}, QDir::AllEntries | QDir::Hidden);
    };

    ASSERT_EQ(install().kind, Kind::ready) << installer.stage().message.toStdString();
    EXPECT_EQ(installedValue(), "one") << "the environment works where it was put";
    // The runtime keeps a copy of the requirements it was installed from.
    EXPECT_EQ(read(u"rt/requirements.txt"_s), read(u"src/requirements.txt"_s));
    EXPECT_EQ(config.get(Settings::whisperInstalledVersion), u"1.0.0"_s);
    EXPECT_TRUE(leftovers().isEmpty());

    // The same name and version with other contents, as a tampered download would be.
    (void)wheel("orvdemo", "two");
    // The second wheel has overwritten the first under the same file name, while requirements.txt
    // still holds the hash of the one with "one". pip finds the package but refuses its contents.
    const LocalWhisperInstaller::Stage failed = install();
    ASSERT_EQ(failed.kind, Kind::failed);
    EXPECT_EQ(failed.message, u"A verificação de integridade falhou: um pacote baixado não confere com o hash dos "
                              u"requisitos do Whisper local. Nada foi instalado."_s);
    // Still "one": the failed attempt neither replaced the working runtime nor mixed new files
    // into it.
    EXPECT_EQ(installedValue(), "one") << "the runtime installed before is untouched";
    // The recorded version stays too, since it describes the runtime that is still in place.
    EXPECT_EQ(config.get(Settings::whisperInstalledVersion), u"1.0.0"_s);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// ---- ffmpeg: extraction and chunks --------------------------------------------------------

class AudioTools : public TempTree {
protected:
    void SetUp() override
    {
        TempTree::SetUp();
        // Both tools are needed: ffmpeg makes and cuts the files, ffprobe measures them.
        if (!AudioExtractor::findFFmpeg() || !AudioExtractor::findFFprobe())
            GTEST_SKIP() << "no ffmpeg";
    }
    // A file made by ffmpeg from its own generators.
    void make(const QString &name, const QStringList &inputs)
    {
        ToolRun run;
        run.program = *AudioExtractor::findFFmpeg();
        // The inputs go before the output name, as ffmpeg applies options to the file that follows
        // them. -nostdin keeps it from waiting on the terminal and -y from asking before it
        // overwrites.
        run.arguments = QStringList{u"-nostdin"_s, u"-loglevel"_s, u"error"_s} + inputs + QStringList{u"-y"_s, path(name)};
        const ToolResult result = ToolRunner::run(run);
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
    }
};

TEST_F(AudioTools, LongAudioIsCutIntoNumberedPiecesInPlayingOrder)
{
    // Pieces of 6 seconds stand in for the 600 of a real transcription.
    make(u"reuniao.m4a"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:sample_rate=8000:duration=12.5"_s});
    const auto chunks = AudioExtractor::splitIntoChunks(path(u"reuniao.m4a"_s), 6, path(u"work"_s));
    ASSERT_TRUE(chunks.has_value()) << chunks.error().userText().toStdString();
    // The names take the stem of the source and a number from 001, padded with zeros so that
    // sorting by name keeps the playing order.
    ASSERT_EQ(*chunks, (QStringList{path(u"work/reuniao_chunk_001.m4a"_s), path(u"work/reuniao_chunk_002.m4a"_s),
                                    path(u"work/reuniao_chunk_003.m4a"_s)}));
    const double expected[] = {6, 6, 0.5};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(AudioExtractor::durationSeconds(chunks->at(i)).value_or(-1), expected[i], 0.1) << i;

    // One piece or less, or a length that cannot be read: the file alone, nothing written.
    EXPECT_EQ(AudioExtractor::splitIntoChunks(path(u"reuniao.m4a"_s), 13, path(u"other"_s)).value(),
              QStringList{path(u"reuniao.m4a"_s)});
    put(u"lixo.mp3"_s, "not audio");
    EXPECT_EQ(AudioExtractor::splitIntoChunks(path(u"lixo.mp3"_s), 6, path(u"other"_s)).value(),
              QStringList{path(u"lixo.mp3"_s)});
    // The work folder is created only when something is really cut, so neither of the two calls
    // leaves one behind.
    EXPECT_FALSE(exists(u"other"_s));
    // Three digits are the least, not the most: number 1000 is written in full.
    EXPECT_EQ(AudioExtractor::chunkFileName(u"a"_s, 1000), u"a_chunk_1000.m4a"_s);
}

TEST_F(AudioTools, TheAudioOfAVideoIsSavedBesideItWithoutReplacingAnything)
{
    // The picture and the tone come from two separate generators, and -shortest ends the file with
    // the shorter of them.
    make(u"clip.mp4"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=size=64x64:duration=2"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                         u"sine=duration=2"_s, u"-shortest"_s});
    // Takes the name the result would get. The new file must move on to "clip 2.m4a" and leave
    // these contents alone.
    put(u"clip.m4a"_s, "older");
    const auto written = MediaTranscriptionPipeline::extractAudioOnly(path(u"clip.mp4"_s));
    ASSERT_TRUE(written.has_value()) << written.error().userText().toStdString();
    EXPECT_EQ(*written, path(u"clip 2.m4a"_s));
    EXPECT_EQ(read(u"clip.m4a"_s), "older");
    // An unreadable result counts as 0 seconds and fails, so this also shows that the file holds
    // playable audio.
    EXPECT_NEAR(AudioExtractor::durationSeconds(*written).value_or(0), 2, 0.2);

    // A single picture source and no tone: the extension is accepted, and the refusal comes from
    // the missing audio track.
    make(u"mudo.mov"_s, {u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=size=64x64:duration=1"_s});
    EXPECT_EQ(MediaTranscriptionPipeline::extractAudioOnly(path(u"mudo.mov"_s)).error().userText(),
              u"Arquivo não contém faixa de áudio."_s);
    // Already audio, so it is refused by its extension, which the message repeats in the case the
    // user wrote it.
    put(u"fala.MP3"_s);
    EXPECT_EQ(MediaTranscriptionPipeline::extractAudioOnly(path(u"fala.MP3"_s)).error().userText(),
              u"Não é um vídeo suportado: .MP3"_s);
}
