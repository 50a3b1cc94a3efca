// The default-opener registrar: against a small stand-in for xdg-mime (a file of
// type=id lines, types it refuses), and once against the real xdg-mime on a desktop
// of its own.
#include "integration/DefaultAppRegistrar.h"
#include "integration/DesktopFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

using Entry = DefaultAppRegistrar::Entry;

// Each test gets a fresh fake xdg-mime whose whole state is two text files in the out folder.
// Tests steer it by writing those files and watch it by reading them, so no real default on the
// machine is touched.
class Registrar : public DesktopFixture {
protected:
    // The base SetUp must run first, because it makes the out folder and the paths built here.
    // Both state files start empty but present, so the script's grep has something to read. A
    // later line for the same type wins in a query, which is why setting a default can simply
    // append.
    void SetUp() override
    {
        DesktopFixture::SetUp();
        write(u"out/defaults"_s, {});
        write(u"out/refused"_s, {});
        // query prints the last id set for the type; default appends, or refuses.
        write(u"out/xdg-mime"_s,
              ("#!/bin/sh\ndb='" + path(u"out/defaults"_s) + "'; refused='" + path(u"out/refused"_s) +
               "'\n"
               "if [ \"$1\" = query ]; then grep \"^$3=\" \"$db\" | tail -n 1 | cut -d= -f2; exit 0; fi\n"
               "id=$2; shift 2; status=0\n"
               "for t in \"$@\"; do\n"
               "  if grep -qx \"$t\" \"$refused\"; then echo \"cannot set $t\" >&2; status=1;\n"
               "  else echo \"$t=$id\" >> \"$db\"; fi\n"
               "done\nexit $status\n")
                  .toUtf8(),
              true);
    }

    // The executable path has a space in it on purpose: the desktop entry must quote it, or the
    // desktop would split it into two words. The file itself need not exist for these tests.
    DefaultAppRegistrar::Environment environment(const QString &xdgMime) const
    {
        DefaultAppRegistrar::Environment e;
        e.applicationsFolder = path(u"data/applications"_s);
        e.executable = path(u"bin/orvane term"_s);
        e.xdgMime = xdgMime;
        return e;
    }

    // Looks a row up by its label. A missing label records a failure and returns an empty static
    // entry, so the caller still holds a valid reference and the test can go on. Such an entry is
    // never taken for an opener set by the registrar.
    static const Entry &row(const DefaultAppRegistrar &r, const QString &label)
    {
        for (const Entry &e : r.entries())
            if (e.label == label)
                return e;
        static const Entry none;
        ADD_FAILURE() << "no row " << label.toStdString();
        return none;
    }

    // Counts line feeds. The fake tool appends one line for each type it accepts, so a difference
    // between two counts is the number of types set in between.
    int lines(const QString &relative) const
    {
        QFile f(path(relative));
        f.open(QIODevice::ReadOnly);
        return int(f.readAll().count('\n'));
    }
};

// Waits for `done` while the event loop runs the registrar's posts.
bool waitUntil(const std::function<bool()> &done)
{
    // qWaitFor keeps processing events and returns as soon as the condition holds; the minute is
    // only an upper limit for slow machines.
    return QTest::qWaitFor(done, 60000);
}

// Walks one registrar through its whole life: first read, one type claimed, all types claimed, one
// handed back, and one that cannot be handed back. Each stage starts from the state the one before
// left in the defaults file, so the order matters.
TEST_F(Registrar, RowsShowWhoOpensEachTypeAndEveryChangeIsReadBack)
{
    // The fixture adds a pt_BR name ending in " (pt)". Expecting that suffix as the owner below
    // proves that the localized name is shown, not the plain Name or the id.
    application(u"texteditor.desktop"_s, u"Editor de Texto"_s, u"application/json;"_s);
    write(u"out/defaults"_s, "application/json=texteditor.desktop\n");
    DefaultAppRegistrar r(environment(path(u"out/xdg-mime"_s)));
    EXPECT_TRUE(r.entries().isEmpty()) << "nothing before the first read";
    EXPECT_FALSE(r.allAreDefault());
    // The entries arrive through the event loop. Reading rows before this wait would find an empty
    // list.
    ASSERT_TRUE(waitUntil([&] { return !r.entries().isEmpty(); }));

    QStringList labels;
    for (const Entry &e : r.entries())
        labels << e.label;
    EXPECT_EQ(labels, (QStringList{u"Texto simples"_s, u"Código-fonte"_s, u"Script de shell"_s, u"JSON"_s, u"XML"_s,
                                   u"YAML"_s, u"Markdown"_s}));
    EXPECT_EQ(row(r, u"JSON"_s).currentOwner, u"Editor de Texto (pt)"_s);
    EXPECT_FALSE(row(r, u"JSON"_s).isDefault);
    EXPECT_EQ(row(r, u"Texto simples"_s).currentOwner, std::nullopt) << "no application named for the type";

    r.makeDefault(row(r, u"JSON"_s));
    EXPECT_TRUE(r.isApplying());
    // Waits for both conditions: isApplying is already true right after the call, and the row has
    // to come back as default from a new query before it counts.
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && row(r, u"JSON"_s).isDefault; }));
    EXPECT_EQ(r.lastError(), std::nullopt);
    // The entry the desktop needs to find us, with this program and every managed type.
    QFile written(r.desktopEntryPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(u"Exec=\"" + path(u"bin/orvane term"_s) + u"\" --url %U")) << text.toStdString();
    for (const Entry &e : r.entries())
        for (const QString &type : e.types)
            EXPECT_TRUE(text.contains(type + u';')) << type.toStdString();
    // An extra check with the desktop's own validator. Where that tool is not installed the test
    // goes on without it.
    if (const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s); !validate.isEmpty()) {
        QProcess check;
        check.start(validate, {r.desktopEntryPath()});
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // Every type again, those already ours included.
    const int before = lines(u"out/defaults"_s);
    // A row can cover several types, so the expected growth is the sum over the rows and not the
    // number of rows.
    int setTypes = 0;
    for (const Entry &e : r.entries())
        setTypes += int(e.types.size());
    r.makeDefaultForAll();
    // The count below includes the JSON type set earlier: a type that is already ours is set again
    // and adds its line once more.
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && r.allAreDefault(); }));
    EXPECT_EQ(lines(u"out/defaults"_s), before + setTypes);

    // Handing back: the first other application that opens the type, or a clear refusal.
    r.restoreSystemDefault(row(r, u"JSON"_s));
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && !row(r, u"JSON"_s).isDefault; }));
    EXPECT_EQ(row(r, u"JSON"_s).currentOwner, u"Editor de Texto (pt)"_s);
    // No entry on this desktop offers plain text, so there is nobody to hand it to. The refusal
    // comes at once, without starting the tool, so no wait is needed before reading the error.
    r.restoreSystemDefault(row(r, u"Texto simples"_s));
    EXPECT_EQ(r.lastError(), u"Nenhum outro aplicativo registrado para Texto simples."_s);
    EXPECT_FALSE(r.isApplying());
}

// The fake tool reports each refused type on its error stream and ends with status 1, yet still
// sets the rest. The registrar must keep going and hold on to the last refusal: JSON and XML both
// fail, and XML is the one reported.
TEST_F(Registrar, TheLastRefusedTypeIsReportedAndTheOthersStillChange)
{
    DefaultAppRegistrar r(environment(path(u"out/xdg-mime"_s)));
    ASSERT_TRUE(waitUntil([&] { return !r.entries().isEmpty(); }));
    // The refusals are written after the first read, and the script looks the file up again on
    // each call, so the running registrar meets them on its next change.
    write(u"out/refused"_s, "application/json\napplication/xml\n");
    r.makeDefaultForAll();
    // Waits on the Markdown row because allAreDefault can never become true here: the two refused
    // types keep it false.
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && row(r, u"Markdown"_s).isDefault; }));
    EXPECT_EQ(r.lastError(), u"Falha em application/xml: cannot set application/xml"_s);
    EXPECT_FALSE(row(r, u"JSON"_s).isDefault);
    EXPECT_TRUE(row(r, u"Texto simples"_s).isDefault);
    EXPECT_FALSE(r.allAreDefault());
}

// The same steps against the installed tool, with the fixture's folders in place of the user's. It
// covers what the fake cannot show: the real list file, and an exit status that hides a failed
// write.
TEST_F(Registrar, WithTheRealXdgMimeAChangeThatDidNotTakeIsAFailure)
{
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (xdgMime.isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    application(u"texteditor.desktop"_s, u"Editor de Texto"_s, u"text/plain;"_s);
    // mimeapps.list in the config folder holds the user's choices, so this makes the text editor
    // the owner before the registrar reads anything.
    write(u"config/mimeapps.list"_s, "[Default Applications]\ntext/plain=texteditor.desktop\n");
    DefaultAppRegistrar r(environment(xdgMime));
    ASSERT_TRUE(waitUntil([&] { return !r.entries().isEmpty(); }));
    EXPECT_EQ(row(r, u"Texto simples"_s).currentOwner, u"Editor de Texto (pt)"_s);

    r.makeDefault(row(r, u"Texto simples"_s));
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && row(r, u"Texto simples"_s).isDefault; }));
    EXPECT_EQ(r.lastError(), std::nullopt);
    EXPECT_EQ(row(r, u"Texto simples"_s).currentOwner, u"OrvaneTerm"_s);

    // xdg-mime ends well even when it could not write its list: the read-back tells.
    qputenv("XDG_CONFIG_HOME", path(u"out/defaults"_s).toUtf8()); // a file, not a folder
    // No list can be created below a path that is a file, so the change cannot be stored. The
    // fixture's TearDown puts the variable back afterwards.
    r.restoreSystemDefault(row(r, u"Texto simples"_s));
    // Waits for the error rather than for a changed row, since the row is expected to stay as it
    // was.
    ASSERT_TRUE(waitUntil([&] { return !r.isApplying() && r.lastError().has_value(); }));
    EXPECT_TRUE(r.lastError()->startsWith(u"Falha em text/plain: "_s)) << r.lastError()->toStdString();
}

} // namespace
