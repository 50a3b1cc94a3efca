#include "tools/FileActionExecutor.h"
#include "config/StoreWriter.h"
#include "tools/ToolsTestSupport.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QCoreApplication>
#include <QImage>

namespace orv::test {
namespace {

// Stands in for the real desktop: each request is appended as a verb and a path, so nothing is
// launched and a test can compare the whole sequence of calls in one go.
class RecordingDesktop final : public FileActionDesktop {
public:
    QStringList calls;
    // Answers opensInEditor for every path alike, so a test switches openfile from the default
    // application to the editor by setting it between two calls.
    bool editor = false;
    bool opensInEditor(const QString &) const override { return editor; }
    void openInEditor(const QString &p) override { calls.append(s("editor ") + p); }
    void openWithDefaultApplication(const QString &p) override { calls.append(s("open ") + p); }
    void reveal(const QString &p) override { calls.append(s("reveal ") + p); }
};

FileAction action(const char *type, QMap<QString, QString> params = {})
{
    return FileAction{s(type), std::move(params), std::nullopt};
}

// The writer is declared before the log that is built on it, and members are destroyed in reverse
// order, so the log goes first. The stores live as long as the test, while executors come and go.
class FileActions : public ToolsTree {
protected:
    QByteArray savedHome = qgetenv("HOME");
    StoreWriter writer;
    std::unique_ptr<ExecutionLogStore> log;
    std::unique_ptr<RollbackStore> rollback;
    RecordingDesktop desktop;
    // Empty unless a test assigns it, which is the state in which text extraction reports itself
    // as unavailable.
    std::function<std::expected<QString, QString>(const QString &)> extractor;
    // Shared by recorder(), steps() and stepOf(), so that what an action records is found again
    // under the same session.
    const QUuid session = QUuid::createUuid();

    // The base class goes first because the folders and paths below belong to its tree. HOME must
    // point inside the tree before an action runs, since the home folder is one of the two places
    // where actions may work; "else" lies outside both.
    void SetUp() override
    {
        ToolsTree::SetUp();
        folder(s("home"));
        folder(s("work"));
        folder(s("else"));
        qputenv("HOME", path(s("home")).toUtf8());
        log = std::make_unique<ExecutionLogStore>(path(s("log")), writer);
        rollback = std::make_unique<RollbackStore>(path(s("rollback")));
    }
    void TearDown() override
    {
        log->waitForFiles();
        qputenv("HOME", savedHome);
        ToolsTree::TearDown();
    }
    // Built anew on each call, so it takes the extractor and desktop settings as they stand at
    // that moment. A test can therefore change them halfway through without rebuilding anything
    // else.
    FileActionExecutor executor()
    {
        return FileActionExecutor(FileActionExecutor::Services{*log, *rollback, &desktop, nullptr, extractor});
    }
    // Every action runs against "work", so relative names in the parameters resolve there. Leaving
    // out the recorder passes an empty optional, and the actions then run unrecorded.
    QList<FileActionResult> run(const QList<FileAction> &actions, std::optional<FileActionRecorder> recorder = {})
    {
        return executor().execute(actions, path(s("work")), recorder);
    }
    // value(0) yields a default result if the list comes back empty, so a missing result shows up
    // as a failed expectation and not as an out-of-range access.
    FileActionResult one(const FileAction &a, std::optional<FileActionRecorder> recorder = {})
    {
        return run({a}, recorder).value(0);
    }
    // With stepId set, the recorded action takes the place of that planned step; without it there
    // is no plan to answer for.
    FileActionRecorder recorder(std::optional<QUuid> stepId = {})
    {
        return FileActionRecorder{session, s("tab-1"), s("organize my files"), stepId};
    }
    // Pending events are delivered before the log is read, so that changes arriving through the
    // event loop are seen.
    QList<ExecutionStep> steps()
    {
        QCoreApplication::processEvents();
        return log->steps(session);
    }
    // Dereferences stepId, so it may be called only with a result that carries one, as recorded
    // actions do. A step the log does not know comes back as a default step.
    ExecutionStep stepOf(const FileActionResult &r)
    {
        QCoreApplication::processEvents();
        return log->step(session, *r.stepId).value_or(ExecutionStep{});
    }
    // Hidden entries are included so that a leftover dotfile cannot go unnoticed, and sorting by
    // name allows comparison with a fixed list.
    QStringList listed(const QString &relative) const
    {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

// Letter case is ignored, but underscores and surrounding spaces are not stripped: "CreateFolder"
// works, "create_folder" does not. The duplicate comes last to show that two unknown types before
// it do not stop the list.
TEST_F(FileActions, TypesMatchInAnyCaseAndEveryActionRunsInOrder)
{
    put(s("work/a.txt"));
    const auto results = run({action("CreateFolder", {{s("name"), s("new")}}), action("create_folder"),
                              action(" rename"), action("DUPLICATE", {{s("file"), s("a.txt")}})});
    ASSERT_EQ(results.size(), 4);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[1].message, s("Ação desconhecida: create_folder"));
    // The type is repeated exactly as given, so its leading space appears as a second space after
    // the colon.
    EXPECT_EQ(results[2].message, s("Ação desconhecida:  rename"));
    EXPECT_FALSE(results[1].stepId);
    EXPECT_TRUE(results[3].success);
    EXPECT_TRUE(exists(s("work/new")));
    EXPECT_TRUE(exists(s("work/a copy.txt")));
    EXPECT_TRUE(run({}).isEmpty());
}

TEST_F(FileActions, ARecordedActionReplacesItsPlannedStepWithItsOutcomeAndUndo)
{
    put(s("work/a.txt"), "content");
    const QUuid planned = QUuid::createUuid();
    // The planned id goes in through the recorder and must come back as the id of the result and
    // of the one logged step.
    const FileActionResult r = one(action("rename", {{s("oldName"), s("a.txt")}, {s("newName"), s("b.txt")}}), recorder(planned));
    EXPECT_EQ(r.message, s("Renomeado: a.txt → b.txt"));
    EXPECT_EQ(r.stepId, planned);
    const auto logged = steps();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].id, planned);
    EXPECT_EQ(logged[0].status, ExecutionStepStatus::completed);
    EXPECT_EQ(logged[0].kind, ExecutionStepKind::fileRename);
    EXPECT_EQ(logged[0].title, s("Renomear: a.txt → b.txt"));
    EXPECT_EQ(logged[0].userPrompt, s("organize my files"));
    // The source comes first and the destination second, both as full paths, whereas the title
    // uses the short names.
    EXPECT_EQ(logged[0].affectedPaths, (QStringList{path(s("work/a.txt")), path(s("work/b.txt"))}));
    // Asserted and not merely expected, because the next line dereferences it.
    ASSERT_TRUE(logged[0].rollback);
    ASSERT_TRUE(rollback->undo(*logged[0].rollback).has_value());
    EXPECT_EQ(read(s("work/a.txt")), "content");
}

TEST_F(FileActions, PathsOutsideTheWorkingFolderAndHomeAreRefusedWithoutAStep)
{
    put(s("else/x.txt"));
    put(s("home/h.txt"));
    // Resolved from "work", "../else/x.txt" lands in the sibling folder, which is under neither
    // the working folder nor home.
    const FileActionResult refused =
        one(action("move", {{s("files"), s("../else/x.txt")}, {s("destination"), s("in")}}), recorder());
    EXPECT_FALSE(refused.success);
    // A refused action still reports a step id although nothing was logged under it, so the
    // presence of an id does not prove that a record exists.
    EXPECT_TRUE(refused.stepId);
    EXPECT_TRUE(steps().isEmpty());
    EXPECT_TRUE(exists(s("else/x.txt")));

    // Here the destination is the part outside the boundary. No a.txt was put in "work", so the
    // 0/1 count alone would not tell the cases apart; the absent folder shows that the destination
    // was not created.
    const FileActionResult outside = one(action("move", {{s("files"), s("a.txt")}, {s("destination"), path(s("else/dest"))}}));
    EXPECT_EQ(outside.message, s("0/1 arquivo(s) movido(s)"));
    EXPECT_FALSE(exists(s("else/dest")));

    // The home folder is the second root of the boundary.
    const FileActionResult home = one(action("copy", {{s("files"), path(s("home/h.txt"))}, {s("destination"), s("got")}}));
    EXPECT_TRUE(home.success) << home.message.toStdString();
    EXPECT_TRUE(exists(s("work/got/h.txt")));

    // An absolute path gets the same boundary check as a relative one.
    const FileActionResult system = one(action("copy", {{s("files"), s("/etc/hostname")}, {s("destination"), s("got")}}));
    EXPECT_FALSE(system.success);
}

TEST_F(FileActions, RefusalsNameTheOffendingPath)
{
    auto exec = executor();
    // The message must show the resolved path, "else/new" inside the tree, and not the
    // "../else/new" that was typed, so the reader sees where the action would have gone. It names
    // the working folder as the authorized one.
    const auto r = exec.execute({action("createfolder", {{s("name"), s("../else/new")}})}, path(s("work")), std::nullopt);
    EXPECT_EQ(r[0].message, s("Recusado: ") + path(s("else/new")) + s(" está fora da pasta autorizada (") + path(s("work"))
                                + s(")."));
}

TEST_F(FileActions, TrashCountsSuccessesAndLogsEachFile)
{
    put(s("work/one.txt"), "1");
    // One of the two files exists. A partial result counts as a success and the message carries
    // the ratio, here 1/2, while the log gets one step per file.
    const FileActionResult r = one(action("delete", {{s("files"), s(R"(["one.txt","missing.txt"])")}}), recorder());
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, s("1/2 arquivo(s) movido(s) para a Lixeira"));
    EXPECT_FALSE(exists(s("work/one.txt")));
    const auto logged = steps();
    ASSERT_EQ(logged.size(), 2);
    // Looked up by status, so the test does not depend on the order in which the two steps are
    // logged.
    const auto failed = std::find_if(logged.begin(), logged.end(), [](auto &st) { return st.status == ExecutionStepStatus::failed; });
    ASSERT_NE(failed, logged.end());
    EXPECT_TRUE(failed->errorMessage->startsWith(s("Erro: ")));
    const auto done = std::find_if(logged.begin(), logged.end(), [](auto &st) { return st.status == ExecutionStepStatus::completed; });
    // The undo has to work from the step's own rollback entry and bring the file back out of the
    // trash with its content.
    ASSERT_TRUE(rollback->undo(*done->rollback).has_value());
    EXPECT_EQ(read(s("work/one.txt")), "1");

    // "[nope]" is not valid JSON, yet it is still read as a list of one name, hence 0/1. No files
    // parameter at all gives a different message, with no count.
    EXPECT_EQ(one(action("delete", {{s("files"), s("[nope]")}})).message, s("0/1 arquivo(s) movido(s) para a Lixeira"));
    EXPECT_EQ(one(action("delete")).message, s("Nenhum arquivo para deletar"));
}

// A planned step's id went to every file of its action: each record replaced the one
// before, so only the last file of a move or an organize could be undone.
TEST_F(FileActions, EachFileOfAPlannedActionKeepsARecordAndAnUndoOfItsOwn)
{
    put(s("work/one.txt"), "1");
    put(s("work/two.txt"), "2");
    const QUuid planned = QUuid::createUuid();
    const FileActionResult r =
        one(action("move", {{s("files"), s(R"(["one.txt","two.txt"])")}, {s("destination"), s("dest")}}), recorder(planned));
    EXPECT_EQ(r.message, s("2/2 arquivo(s) movido(s)"));
    EXPECT_EQ(r.stepId, planned) << "the action answers for its planned step";
    const auto logged = steps();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_NE(logged[0].id, logged[1].id);
    // Exactly one file takes over the planned id and the other gets an id of its own. The plan
    // thus still finds its step, and neither record overwrites the other.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [&](const ExecutionStep &st) { return st.id == planned; }), 1);
    // Each step is undone separately, which works only if each one holds the rollback entry of its
    // own file.
    for (const ExecutionStep &st : logged) {
        ASSERT_TRUE(st.canRollback()) << st.title.toStdString();
        ASSERT_TRUE(rollback->undo(*st.rollback).has_value()) << st.title.toStdString();
    }
    EXPECT_EQ(read(s("work/one.txt")), "1");
    EXPECT_EQ(read(s("work/two.txt")), "2");
}

TEST_F(FileActions, MoveCreatesItsFolderAndTakesItemsByTheirLastName)
{
    // Only the last part of "sub/a.txt" is kept: the file ends up as new/place/a.txt and not
    // new/place/sub/a.txt. Both missing levels of the destination are created on the way.
    put(s("work/sub/a.txt"), "a");
    const FileActionResult r = one(action("move", {{s("files"), s("sub/a.txt")}, {s("destination"), s("new/place")}}));
    EXPECT_EQ(r.message, s("1/1 arquivo(s) movido(s)"));
    EXPECT_EQ(read(s("work/new/place/a.txt")), "a");
    // Without a destination the whole action is turned down, so the message has no count.
    EXPECT_EQ(one(action("move", {{s("files"), s("x")}})).message, s("Arquivos ou destino não especificados"));
}

TEST_F(FileActions, DuplicateNamesTheCopyBesideTheSourceAndNeverReplaces)
{
    // " copy" goes before the extension, giving "report copy.pdf"; a name without an extension,
    // such as Makefile, gets it at the end. The message shows the source as it was given but the
    // copy by its file name alone.
    put(s("work/docs/report.pdf"), "pdf");
    put(s("work/Makefile"), "all:");
    EXPECT_EQ(one(action("duplicate", {{s("file"), s("docs/report.pdf")}})).message,
              s("Duplicado: docs/report.pdf → report copy.pdf"));
    EXPECT_EQ(read(s("work/docs/report copy.pdf")), "pdf");
    EXPECT_TRUE(one(action("duplicate", {{s("file"), s("Makefile")}})).success);
    EXPECT_TRUE(exists(s("work/Makefile copy")));
    // The name "report copy.pdf" is taken by now. Duplicating does not look for a further free
    // name, as organizing does, but fails and leaves the first copy alone.
    const FileActionResult again = one(action("duplicate", {{s("file"), s("docs/report.pdf")}}));
    EXPECT_FALSE(again.success);
    EXPECT_TRUE(again.message.startsWith(s("Erro: ")));
}

// Undoing a new folder used to trash the whole existing folder it was made in.
TEST_F(FileActions, UndoOfANewFolderNeverTakesWhatWasThereBefore)
{
    // "a" exists with a file in it, while b and c are both new.
    put(s("work/a/keep.txt"), "mine");
    one(action("createfolder", {{s("name"), s("a/b/c")}}), recorder());
    const auto logged = steps();
    ASSERT_EQ(logged.size(), 1);
    ASSERT_TRUE(logged[0].rollback);
    // The rollback points at the topmost folder the action created. For a/b/c inside an existing
    // "a" that is a/b: a/b/c would leave b behind, and "a" would take keep.txt along.
    EXPECT_EQ(logged[0].rollback->path, path(s("work/a/b")));
    ASSERT_TRUE(rollback->undo(*logged[0].rollback).has_value());
    EXPECT_EQ(listed(s("work/a")), QStringList{s("keep.txt")});

    // Asking for a folder that is already there succeeds and is logged as completed, but without a
    // rollback entry, because nothing was created that an undo could remove.
    const FileActionResult existing = one(action("createfolder", {{s("name"), s("a")}}), recorder());
    EXPECT_TRUE(existing.success);
    EXPECT_EQ(stepOf(existing).status, ExecutionStepStatus::completed);
    EXPECT_FALSE(stepOf(existing).rollback);
}

TEST_F(FileActions, OpenActionsGoToTheDesktopWithoutChecks)
{
    // The terminal is not opened through the desktop: the folder travels back in the result for
    // the caller to act on, which is why the recorded calls at the end contain no terminal entry.
    const FileActionResult terminal = one(action("openterminal"));
    EXPECT_EQ(terminal.message, s("OPEN_TERMINAL:") + path(s("work")));
    EXPECT_EQ(terminal.openTerminalFolder, path(s("work"))) << "the request travels typed, not in the message";
    // missing.txt does not exist, and the request is still passed on to the desktop.
    EXPECT_EQ(one(action("openfile", {{s("file"), s("missing.txt")}})).message, s("Abrindo: missing.txt"));
    desktop.editor = true;
    EXPECT_EQ(one(action("openfile", {{s("file"), s("notes.md")}})).message, s("Abrindo no editor: notes.md"));
    // Without a file parameter the working folder itself is revealed.
    EXPECT_TRUE(one(action("openinfinder")).success);
    EXPECT_EQ(desktop.calls, (QStringList{s("open ") + path(s("work/missing.txt")), s("editor ") + path(s("work/notes.md")),
                                          s("reveal ") + path(s("work"))}));
}

TEST_F(FileActions, ExtractionLandsInAFreshFolderThatUndoMayRemove)
{
    put(s("src/inner/r.txt"), "r");
    folder(s("work/docs"));
    // The base class must be named here, because the fixture's own run(), which takes actions,
    // hides the inherited one that starts a program.
    ToolsTree::run(path(s("src")), s("tar"), {s("czf"), path(s("work/docs/report.tar.gz")), s("inner")});
    // Asked for nothing: a folder named after the archive without its last extension.
    EXPECT_EQ(one(action("unzip", {{s("files"), s(R"(["docs/report.tar.gz"])")}})).message, s("Extraído em: report.tar"));
    EXPECT_EQ(read(s("work/report.tar/inner/r.txt")), "r");

    // Into the working folder itself: the members go into a new folder inside it, and
    // the undo takes only that folder.
    const FileActionResult here =
        one(action("extract", {{s("file"), s("docs/report.tar.gz")}, {s("archive"), s("ignored.zip")}, {s("destination"), QString()}}),
            recorder());
    EXPECT_TRUE(here.success) << here.message.toStdString();
    // "file" wins over "archive", so ignored.zip is not looked for. An empty destination is
    // treated as a given value, meaning the working folder, and differs from leaving it out: the
    // new folder drops both extensions and is called "report", not "report.tar".
    EXPECT_EQ(here.message, s("Extraído em: report"));
    // The archive lies in "work" too, so an undo aimed at the destination would have taken it
    // away; only "report" may go.
    ASSERT_TRUE(rollback->undo(*stepOf(here).rollback).has_value());
    EXPECT_TRUE(exists(s("work/docs/report.tar.gz")));
    EXPECT_FALSE(exists(s("work/report")));

    // An empty file name counts as no archive given.
    EXPECT_EQ(one(action("extract", {{s("file"), QString()}})).message, s("Arquivo compactado não especificado"));
}

TEST_F(FileActions, CompressPassesEveryNameAsItIs)
{
    // Each name holds something that a shell or a command line would treat specially: a space, a
    // quote, a variable, a leading dash that looks like an option, and a wildcard.
    put(s("work/a b.txt"));
    put(s("work/it's.txt"));
    put(s("work/$HOME.txt"));
    put(s("work/-r.txt"));
    put(s("work/star*.txt"));
    const FileActionResult r = one(action(
        "compress", {{s("files"), s(R"(["a b.txt","it's.txt","$HOME.txt","-r.txt","star*.txt"])")}}));
    EXPECT_EQ(r.message, s("Comprimido em: archive.zip"));
    QProcess unzip;
    // -Z1 prints the bare member names, one per line, so they can be compared without parsing a
    // table.
    unzip.start(s("unzip"), {s("-Z1"), path(s("work/archive.zip"))});
    ASSERT_TRUE(unzip.waitForFinished());
    QStringList members = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Sorted because the order of members inside the archive does not matter here.
    members.sort();
    EXPECT_EQ(members, (QStringList{s("$HOME.txt"), s("-r.txt"), s("a b.txt"), s("it's.txt"), s("star*.txt")}));
    // The first ten characters are exactly the "Recusado: " prefix; the rest depends on the path.
    EXPECT_EQ(one(action("compress", {{s("files"), path(s("else"))}})).message.left(10), s("Recusado: "));
    EXPECT_EQ(one(action("compress")).message, s("Nenhum arquivo para comprimir"));
}

TEST_F(FileActions, OrganizeSortsLooseFilesIntoFoldersByExtension)
{
    // txt/a.txt is already taken, so the loose a.txt must become "a (2).txt" and leave the old
    // content as it is.
    put(s("work/a.txt"), "new");
    put(s("work/txt/a.txt"), "old");
    put(s("work/Photo.JPG"));
    put(s("work/README"));
    // Folders are not sorted: "project" and the existing "txt" stay out of the count, which leaves
    // three loose files going to txt, jpg and sem-extensao.
    folder(s("work/project"));
    const FileActionResult r = one(action("organize"), recorder());
    EXPECT_EQ(r.message, s("Organizados 3/3 arquivo(s) em 3 pasta(s) por tipo."));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(read(s("work/txt/a (2).txt")), "new");
    EXPECT_EQ(read(s("work/txt/a.txt")), "old");
    EXPECT_TRUE(exists(s("work/jpg/Photo.JPG")));
    EXPECT_TRUE(exists(s("work/sem-extensao/README")));
    // Titles name the original file and its target folder, even where the file got a numbered name
    // on arrival.
    const auto titles = [&] {
        QStringList t;
        for (const auto &st : steps())
            t.append(st.title);
        t.sort();
        return t;
    }();
    EXPECT_TRUE(titles.contains(s("Organizar: a.txt → txt/")));

    // run() is tied to "work", so an executor is called directly here to organize an empty folder.
    folder(s("only"));
    EXPECT_TRUE(FileActionExecutor(FileActionExecutor::Services{*log, *rollback, &desktop, nullptr, {}})
                    .execute({action("organizebytype")}, path(s("only")), std::nullopt)[0]
                    .message.startsWith(s("Nada para organizar")));
}

TEST_F(FileActions, FlattenBringsNestedFilesUpAndTrashesOnlyEmptiedFolders)
{
    // Both files are called a.txt: the one from sub1 is placed first and keeps its name, the one
    // from sub2 becomes "a (2).txt", which is the one resolved conflict.
    put(s("work/sub1/a.txt"), "1");
    put(s("work/sub2/a.txt"), "2");
    // A .DS_Store does not keep a folder alive, so sub2/deeper, sub2 and sub1 make up the three
    // trashed folders. A hidden file such as .env does: it is not moved up, and "keep" stays with
    // it.
    put(s("work/sub2/deeper/.DS_Store"));
    put(s("work/keep/.env"), "secret");
    const FileActionResult r = one(action("flatten"));
    EXPECT_EQ(r.message, s("Achatados 2 item(ns) na raiz (1 conflito(s) resolvido(s)); 3 pasta(s) vazia(s) na Lixeira."));
    EXPECT_EQ(read(s("work/a.txt")), "1");
    EXPECT_EQ(read(s("work/a (2).txt")), "2");
    EXPECT_EQ(listed(s("work")), (QStringList{s("a (2).txt"), s("a.txt"), s("keep")}));

    put(s("work/n/b.txt"));
    // "FALSE" is understood in any case. The file still moves up, but the emptied folder "n" is
    // left where it is.
    EXPECT_EQ(one(action("flatten", {{s("removeEmpty"), s("FALSE")}})).message,
              s("Achatados 1 item(ns) na raiz (0 conflito(s) resolvido(s)); 0 pasta(s) vazia(s) na Lixeira."));
    EXPECT_TRUE(exists(s("work/n")));
}

TEST_F(FileActions, MergeJoinsTextsAndItsUndoBringsBackTheOldOutput)
{
    put(s("work/a.txt"), "a");
    put(s("work/b.txt"), "b");
    put(s("work/out.txt"), "earlier");
    // A bracketed list without quotes is accepted as well: it is split at the comma and the space
    // before b.txt is dropped.
    const FileActionResult r =
        one(action("mergetxt", {{s("files"), s("[a.txt, b.txt]")}, {s("output"), path(s("work/out.txt"))}}), recorder());
    EXPECT_EQ(r.message, s("Juntos em: out.txt"));
    // The texts are joined with a blank line between them and one newline at the end, replacing
    // the earlier content. That makes the undo a restore of the old file and not a mere removal.
    EXPECT_EQ(read(s("work/out.txt")), "a\n\nb\n");
    ASSERT_TRUE(rollback->undo(*stepOf(r).rollback).has_value());
    EXPECT_EQ(read(s("work/out.txt")), "earlier");
}

TEST_F(FileActions, PdfsAreNewFilesUnderFreeNames)
{
    // Only the final .pdf counts as the extension. The second run finds the name taken and puts
    // the number before it, giving "report.final 2.pdf".
    EXPECT_EQ(one(action("textpdf", {{s("content"), s("Olá")}, {s("name"), s("report.final.pdf")}})).message,
              s("PDF criado: report.final.pdf"));
    EXPECT_EQ(one(action("textpdf", {{s("content"), s("Olá")}, {s("name"), s("report.final.pdf")}})).message,
              s("PDF criado: report.final 2.pdf"));
    // An empty content parameter still counts as present, so the value of "text" is not used in
    // its place.
    EXPECT_EQ(one(action("textpdf", {{s("content"), QString()}, {s("text"), s("ignored")}})).message,
              s("Informe file ou content para gerar o PDF"));
}

TEST_F(FileActions, DocumentTextGoesToNewFiles)
{
    put(s("work/docs/a.pdf"));
    put(s("work/docs/b.docx"));
    EXPECT_EQ(one(action("pdftext", {{s("file"), s("docs/a.pdf")}})).message,
              s("Erro: A extração de texto de documentos não está disponível nesta versão: a.pdf"));
    // Takes effect from the next action on, because each call builds its executor with the current
    // extractor. The output holds the source's file name, so the reads below can tell which
    // document was extracted.
    extractor = [](const QString &p) -> std::expected<QString, QString> { return s("# ") + QFileInfo(p).fileName(); };
    EXPECT_EQ(one(action("pdftext", {{s("file"), s("docs/b.docx")}})).message, s("Texto extraído: b.txt"));
    // This action writes a .txt into the working folder, although the source lies in "docs".
    EXPECT_EQ(read(s("work/b.txt")), "# b.docx");
    // One name cannot serve two outputs, so "Notes" is left aside and each file is named after its
    // source. With a single file, as in the next call, the name is used.
    EXPECT_EQ(one(action("doctext", {{s("files"), s(R"(["docs/a.pdf","docs/b.docx"])")}, {s("name"), s("Notes")}})).message,
              s("Texto extraído: a.md, b.md"));
    EXPECT_EQ(one(action("extracttext", {{s("file"), s("docs/a.pdf")}, {s("name"), s("Notes")}})).message,
              s("Texto extraído: Notes.md"));
    // Unlike the .txt above, this output is placed beside its source.
    EXPECT_EQ(read(s("work/docs/Notes.md")), "# a.pdf");
}

TEST_F(FileActions, ImageActionsCheckTheirValues)
{
    QImage image(8, 4, QImage::Format_RGB32);
    // A new QImage holds uninitialized pixels, so it is filled before saving.
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path(s("work/pic.png"))));
    // A width must be a whole number above zero. "12px" is rejected outright and not read as 12,
    // and all three cases give the same message as a missing value.
    for (const char *width : {"0", "-5", "12px"})
        EXPECT_EQ(one(action("resize", {{s("files"), s("pic.png")}, {s("width"), s(width)}})).message,
                  s("Informe files e width")) << width;
    EXPECT_EQ(one(action("rotateimage", {{s("files"), s("pic.png")}, {s("angle"), s("45")}})).message,
              s("Erro: Informe graus múltiplos de 90."));
    EXPECT_EQ(one(action("convert", {{s("files"), s("pic.png")}, {s("format"), s("webp")}})).message,
              s("Erro: Formato não suportado: webp"));
    // The format is accepted in any case, and the new file gets the lower-case extension.
    EXPECT_EQ(one(action("convert", {{s("files"), s("pic.png")}, {s("format"), s("JPG")}})).message,
              s("Convertidas: pic.jpg"));
    // Without an angle the image makes a quarter turn, which the swapped size proves: 8 by 4
    // becomes 4 by 8. As pic.png is taken, the result is saved as "pic 2.png".
    EXPECT_EQ(one(action("rotate", {{s("files"), s("pic.png")}})).message, s("Giradas: pic 2.png"));
    EXPECT_EQ(QImage(path(s("work/pic 2.png"))).size(), QSize(4, 8));
}

} // namespace
} // namespace orv::test
