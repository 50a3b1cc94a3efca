// The "Tipos de arquivo" section over a registrar that talks to a stand-in xdg-mime:
// rows, buttons while a change runs, the error line.
#include "integration/DefaultAppRegistrar.h"
#include "integration/DesktopFixture.h"
#include "ui/settings/DefaultAppSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace orv;
using namespace orv::test;
using namespace Qt::StringLiterals;

namespace {

// Each test starts with two empty text files and a shell script that keeps its state in them. The
// defaults file collects "type=id" lines, and the refused file can name types the script must
// reject. The registrar gets the script's path through environment(), so associations are written
// inside the fixture's folder.
class DefaultAppSection : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        write(u"out/defaults"_s, {});
        write(u"out/refused"_s, {});
        // A query prints the id from the last line for the type in $3, so an appended line
        // overrides earlier ones: after "text/plain=a" and "text/plain=b" the answer is b. An
        // unknown type prints nothing and still exits 0. Setting takes the id from $2 and treats
        // the rest as types. A refused type goes to stderr and makes the exit status 1, but the
        // loop carries on, so the other types are still recorded.
        write(u"out/xdg-mime"_s,
              ("#!/bin/sh\ndb='" + path(u"out/defaults"_s) + "'\n"
               "if [ \"$1\" = query ]; then grep \"^$3=\" \"$db\" | tail -n 1 | cut -d= -f2; exit 0; fi\n"
               "id=$2; shift 2; status=0\n"
               "for t in \"$@\"; do if grep -qx \"$t\" '" + path(u"out/refused"_s).toUtf8() + "'; then echo \"no $t\" >&2; "
               "status=1; else echo \"$t=$id\" >> \"$db\"; fi; done\nexit $status\n")
                  .toUtf8(),
              true);
    }

    DefaultAppRegistrar::Environment environment() const
    {
        DefaultAppRegistrar::Environment e;
        e.applicationsFolder = path(u"data/applications"_s);
        e.executable = path(u"bin/orvaneterm"_s);
        e.xdgMime = path(u"out/xdg-mime"_s);
        return e;
    }
};

// Searches again on every call, so rows added after the first read are picked up. The button for
// all types is left out because its text and enabled state follow other rules.
QList<QPushButton *> rowButtons(QWidget *section)
{
    QList<QPushButton *> out;
    for (QPushButton *b : section->findChildren<QPushButton *>())
        if (b->objectName() != u"defaultAppAll")
            out << b;
    return out;
}

TEST_F(DefaultAppSection, RowsFollowTheRegistrarAndButtonsWaitForAChange)
{
    DefaultAppRegistrar registrar(environment());
    DefaultAppSettings section(registrar);
    section.show();
    auto *all = section.findChild<QPushButton *>(u"defaultAppAll"_s);
    EXPECT_TRUE(rowButtons(&section).isEmpty()) << "no rows before the first read";
    EXPECT_EQ(all->text(), u"Tornar padrão para todos"_s);
    EXPECT_TRUE(all->isEnabled());

    // The first read finishes later, so the test runs the event loop until all seven rows exist.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowButtons(&section).size() == 7; }, 30000));
    for (QPushButton *b : rowButtons(&section))
        EXPECT_EQ(b->text(), u"Usar OrvaneTerm"_s);
    EXPECT_EQ(section.findChildren<QLabel *>(u"owner"_s).first()->text(), u"Nenhum app associado"_s);

    all->click();
    // Checked right after the click, before the event loop runs again, so the change is still
    // pending here.
    EXPECT_FALSE(all->isEnabled());
    for (QPushButton *b : rowButtons(&section))
        EXPECT_FALSE(b->isEnabled()) << "every button waits while a change runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return all->text() == u"Todos já são padrão"; }, 30000));
    EXPECT_FALSE(all->isEnabled());
    for (QPushButton *b : rowButtons(&section)) {
        EXPECT_EQ(b->text(), u"Reverter"_s);
        EXPECT_TRUE(b->isEnabled());
    }
    for (QLabel *owner : section.findChildren<QLabel *>(u"owner"_s))
        EXPECT_EQ(owner->text(), u"OrvaneTerm"_s);

    // Nothing else opens plain text here: "Reverter" says so in the error line.
    auto *error = section.findChild<QLabel *>(u"defaultAppError"_s);
    // The label exists from the start and is only hidden, which is why visibility is tested and
    // not presence.
    EXPECT_FALSE(error->isVisible());
    rowButtons(&section).first()->click();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Nenhum outro aplicativo registrado para Texto simples."_s);
}

} // namespace
