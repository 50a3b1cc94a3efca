#include "agent/CodebaseIndex.h"

#include "PromptTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

struct LineCase {
    const char *line;
    const char *name; // empty: no symbol
    CodeSymbol::Kind kind;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << '"' << c.line << '"';
}

class Declarations : public ::testing::TestWithParam<LineCase> {};

TEST_P(Declarations, AreFoundAfterModifiersOnly)
{
    const std::optional<CodeSymbol> symbol = CodebaseIndex::symbolOnLine(u8(GetParam().line), u8("/p/a.swift"), 3);
    if (!*GetParam().name) {
        EXPECT_EQ(symbol, std::nullopt);
        return;
    }
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->name, u8(GetParam().name));
    EXPECT_EQ(symbol->kind, GetParam().kind);
    EXPECT_EQ(symbol->id(), u8("/p/a.swift:3:") + u8(GetParam().name));
}

using K = CodeSymbol::Kind;
INSTANTIATE_TEST_SUITE_P(
    Lines, Declarations,
    ::testing::Values(LineCase{"    public final class Store {", "Store", K::type},
                      LineCase{"export interface Props {", "Props", K::type},
                      LineCase{"export default function App() {", "", K::function},
                      LineCase{"pub fn main() {", "", K::function}, LineCase{"fn main() {", "main", K::function},
                      LineCase{"class func helper()", "func", K::type},
                      LineCase{"extension String {", "String", K::extension},
                      LineCase{"\tdef run_all(self):", "run_all", K::function},
                      LineCase{"// class Hidden", "", K::type}, LineCase{" * func doc()", "", K::type},
                      LineCase{"#define class X", "", K::type}, LineCase{"let x = 1", "", K::type}));

TEST(IgnorePatterns, ComeFromTheDefaultsAndTheGitignore)
{
    QTemporaryDir dir;
    QFile gitignore(dir.filePath(u8(".gitignore")));
    ASSERT_TRUE(gitignore.open(QIODevice::WriteOnly));
    gitignore.write("# comentário\n/gerado/\n*.log\n!manter.log\nvendor/*\n\n");
    gitignore.close();
    const QStringList patterns = CodebaseIndex::ignoredPatterns(dir.path());
    EXPECT_EQ(patterns.mid(7), (QStringList{u8("gerado"), u8("*.log"), u8("vendor/*")}));
    EXPECT_TRUE(CodebaseIndex::isIgnored(u8("src/gerado/a.ts"), patterns));
    EXPECT_TRUE(CodebaseIndex::isIgnored(u8("a/b/debug.log"), patterns));
    EXPECT_TRUE(CodebaseIndex::isIgnored(u8("vendor/x.go"), patterns));
    EXPECT_TRUE(CodebaseIndex::isIgnored(u8("app/build/x.swift"), patterns));
    EXPECT_FALSE(CodebaseIndex::isIgnored(u8("src/builder.ts"), patterns));
    EXPECT_FALSE(CodebaseIndex::isIgnored(u8("a/b.ts"), {u8("a/b.ts")}));
}

class Index : public ::testing::Test {
protected:
    void write(const char *relative, const QByteArray &text)
    {
        const QString path = dir.filePath(u8(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QStringList names(const QList<CodeSymbol> &symbols) const
    {
        QStringList out;
        for (const CodeSymbol &s : symbols)
            out.append(s.name);
        return out;
    }

    QTemporaryDir dir;
    CodebaseIndex index;
};

TEST_F(Index, IndexesSourceFilesAndSkipsTheRest)
{
    write("App.swift", "struct AppStore {}\nfinal class StoreView {}\n");
    write("lib/store.ts", "export class Store {}\n");
    write("lib/UPPER.TS", "class Upper {}\n");
    write("node_modules/x/index.js", "function hidden() {}\n");
    write(".oculto/a.py", "def hidden(): pass\n");
    write("build/out.c", "struct Hidden {};\n");
    write("latin.c", "struct Caf\xe9 {};\n");
    const CodebaseIndex::BuildResult built = index.build(dir.path());
    EXPECT_EQ(built, (CodebaseIndex::BuildResult{3, 3}));
    EXPECT_EQ(names(index.search(u8("store"), dir.path(), 8)),
              (QStringList{u8("Store"), u8("StoreView"), u8("AppStore")}));
    const CodeSymbol view = index.search(u8("storeview"), dir.path(), 8).value(0);
    EXPECT_EQ(view.path, QFileInfo(dir.filePath(u8("App.swift"))).canonicalFilePath());
    EXPECT_EQ(view.line, 2);
    EXPECT_TRUE(index.search(u8("store"), dir.path(), 0).isEmpty());
    EXPECT_TRUE(index.search(u8(""), dir.path(), 8).isEmpty());
    EXPECT_TRUE(index.search(u8("store"), dir.filePath(u8("lib")), 8).isEmpty());
    EXPECT_EQ(index.build(dir.filePath(u8("nao-existe"))), CodebaseIndex::BuildResult{});
}

TEST_F(Index, AFileWhoseTimeDidNotChangeIsNotReadAgain)
{
    write("a.go", "func Old() {}\n");
    ASSERT_EQ(index.build(dir.path()).symbolCount, 1);
    QFile file(dir.filePath(u8("a.go")));
    const QDateTime stamp = QFileInfo(file).lastModified();
    // New content under the old time: the index keeps what it read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("func New() {}\nfunc Second() {}\n");
    file.flush();
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    index.build(dir.path());
    EXPECT_EQ(names(index.search(u8("o"), dir.path(), 8)), QStringList{u8("Old")});
    // A new time: read again; a deleted file drops out.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    write("b.go", "func Extra() {}\n");
    index.build(dir.path());
    EXPECT_EQ(names(index.search(u8("e"), dir.path(), 8)), (QStringList{u8("Extra"), u8("New"), u8("Second")}));
    QFile::remove(dir.filePath(u8("b.go")));
    EXPECT_EQ(index.build(dir.path()), (CodebaseIndex::BuildResult{2, 1}));
}

} // namespace
