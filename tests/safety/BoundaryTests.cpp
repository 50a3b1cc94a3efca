/*
 * Checks the two gates that decide whether an action may touch a path or a host. The first half
 * builds a profile from an approval mode and a folder list, then asks it for decisions; the mode's
 * table gives the starting answer, and folders, domains and risk can make it stricter. The second
 * half hands paths to a boundary fixed on one root, which returns the resolved path or a typed
 * reason for refusing. Link cases use real temporary directories, because links can only be
 * resolved on disk.
 */
#include "safety/AutonomyProfile.h"
#include "safety/PathBoundary.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace orv {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the enum's
// namespace. Without it a failed comparison would not show the decision by name.
inline void PrintTo(AutonomyDecision d, std::ostream *os)
{
    *os << toRaw(d).toStdString();
}
} // namespace orv

namespace {

using Decision = AutonomyProfile::Decision;
using Effect = AutonomyProfile::Effect;

// An action's second slot holds its paths and the third its hosts, which a write leaves empty.
AutonomyProfile::Action write(const QString &path)
{
    return {Effect::writeFile, {path}, {}};
}

// Asks about each effect without paths or hosts, so the mode's table alone answers. Both loops
// rely on declaration order: table[3][1] is the fourth effect under the second mode and holds
// "ask". Reordering either enum shifts the expectations.
TEST(AutonomyProfile, ModesStandForTheirTables)
{
    // rows: effects in declaration order; columns: autoAll, riskBased, alwaysAsk, manualOnly, autoReadOnly
    const char *table[7][5] = {
        {"allow", "allow", "ask", "ask", "allow"}, {"allow", "allow", "ask", "ask", "ask"},
        {"allow", "allow", "ask", "ask", "ask"},   {"allow", "ask", "ask", "ask", "ask"},
        {"allow", "allow", "ask", "ask", "ask"},   {"ask", "ask", "ask", "ask", "ask"},
        {"ask", "ask", "ask", "ask", "ask"},
    };
    const auto modes = allCases<ApprovalMode>();
    const auto effects = allCases<Effect>();
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const AutonomyProfile p = AutonomyProfile::equivalent(modes[m], {u"~/Projects"_s});
        for (std::size_t e = 0; e < effects.size(); ++e)
            EXPECT_EQ(toRaw(p.decision({effects[e], {}, {}})), QString::fromUtf8(table[e][m]))
                << toRaw(modes[m]).toStdString() << " " << toRaw(effects[e]).toStdString();
        // alwaysAsk and manualOnly hold "ask" in all their rows, so a folder list could narrow
        // nothing there, and the profile comes back without the folder passed in.
        const bool keepsFolders = modes[m] != ApprovalMode::alwaysAsk && modes[m] != ApprovalMode::manualOnly;
        EXPECT_EQ(p.writablePaths.isEmpty(), !keepsFolders);
        EXPECT_TRUE(p.allowedDomains.isEmpty());
    }
}

TEST(AutonomyProfile, WritableFoldersNarrowWritingAndRiskRaisesTheDecision)
{
    // An empty folder list sets no limit on where files go. Risk is applied on top of the table:
    // medium leaves allow as it is, high turns it into ask, blocked into deny.
    const AutonomyProfile open = AutonomyProfile::equivalent(ApprovalMode::autoAll, {});
    EXPECT_EQ(open.decision(write(u"/anywhere/x"_s), RiskLevel::medium), Decision::allow);
    EXPECT_EQ(open.decision(write(u"/anywhere/x"_s), RiskLevel::high), Decision::ask);
    EXPECT_EQ(open.decision(write(u"/anywhere/x"_s), RiskLevel::blocked), Decision::deny);

    for (ApprovalMode mode : {ApprovalMode::autoAll, ApprovalMode::riskBased}) {
        const AutonomyProfile p = AutonomyProfile::equivalent(mode, {u"~/Projects"_s});
        EXPECT_EQ(p.decision(write(u"~/Projects/app/x"_s)), Decision::allow);
        EXPECT_EQ(p.decision(write(u"~/Projects"_s)), Decision::allow);
        // Folders match by whole components, after ".." is resolved. ~/ProjectsOld merely shares
        // leading letters with ~/Projects, and ~/Projects/../secret ends at ~/secret, so both fall
        // back to ask.
        EXPECT_EQ(p.decision(write(u"~/ProjectsOld/x"_s)), Decision::ask);
        EXPECT_EQ(p.decision(write(u"~/Projects/../secret"_s)), Decision::ask);
        EXPECT_EQ(p.decision({Effect::runCommand, {u"/etc"_s}, {}}), Decision::ask);
        EXPECT_EQ(p.decision({Effect::writeFile, {}, {}}), Decision::allow); // no paths: the table alone
        EXPECT_EQ(p.decision(write(u"~/Projects/app/x"_s), RiskLevel::high), Decision::ask);
    }
    // A writable folder never loosens the table: this mode asks before writing, and being inside
    // the folder does not change that.
    const AutonomyProfile readOnly = AutonomyProfile::equivalent(ApprovalMode::autoReadOnly, {u"~/Projects"_s});
    EXPECT_EQ(readOnly.decision(write(u"~/Projects/x"_s)), Decision::ask);

    // The order of strictness is allow, ask, deny, whichever side the stricter value is on.
    EXPECT_EQ(AutonomyProfile::mostRestrictive(Decision::ask, Decision::deny), Decision::deny);
    EXPECT_EQ(AutonomyProfile::mostRestrictive(Decision::deny, Decision::allow), Decision::deny);
    EXPECT_EQ(AutonomyProfile::mostRestrictive(Decision::allow, Decision::allow), Decision::allow);
}

// A link inside a writable folder used to make its target writable.
TEST(AutonomyProfile, LinksAreResolvedBeforeAFolderCountsAsWritable)
{
    QTemporaryDir tmp;
    const QString inside = tmp.filePath(u"work"_s);
    const QString outside = tmp.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(inside));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, inside + u"/link"_s));
    ASSERT_TRUE(QFile::link(inside, tmp.filePath(u"work-alias"_s)));

    const AutonomyProfile p = AutonomyProfile::equivalent(ApprovalMode::autoAll, {inside});
    // Neither "new" nor the file exists yet, so a path must be judged by its existing part with
    // the rest appended.
    EXPECT_TRUE(p.isWritable(inside + u"/new/file.txt"_s));
    EXPECT_FALSE(p.isWritable(inside + u"/link/file.txt"_s));
    EXPECT_TRUE(p.isWritable(tmp.filePath(u"work-alias/file.txt"_s))); // the alias leads inside
    EXPECT_EQ(p.decision(write(inside + u"/link/file.txt"_s)), Decision::ask);

    // Checked again at use: a folder swapped for a link after planning is caught.
    const QString swapped = inside + u"/build"_s;
    ASSERT_TRUE(QDir().mkpath(swapped));
    EXPECT_TRUE(p.isWritable(swapped + u"/out.o"_s));
    // The directory has to go first, because QFile::link does not replace an existing entry. The
    // same profile then gives the opposite answer for the same path, so results must not be
    // cached.
    ASSERT_TRUE(QDir(swapped).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, swapped));
    EXPECT_FALSE(p.isWritable(swapped + u"/out.o"_s));
}

TEST(AutonomyProfile, DomainsAdmitThemselvesAndTheirSubdomains)
{
    AutonomyProfile p = AutonomyProfile::equivalent(ApprovalMode::autoAll, {});
    p.allowedDomains = {u"example.com"_s};
    auto net = [&p](const QString &host) { return p.decision({Effect::network, {}, {host}}); };
    EXPECT_EQ(net(u"example.com"_s), Decision::allow);
    EXPECT_EQ(net(u"API.Example.com"_s), Decision::allow);
    // A subdomain needs a dot before the listed name, and the listed name must end the host. This
    // one lacks the dot; the next has example.com at the front only.
    EXPECT_EQ(net(u"badexample.com"_s), Decision::ask);
    EXPECT_EQ(net(u"example.com.evil.io"_s), Decision::ask);
}

TEST(AutonomyProfile, JsonAlternatesEffectsAndDecisionsAndRefusesDamage)
{
    const AutonomyProfile p = AutonomyProfile::equivalent(ApprovalMode::riskBased, {u"~/a"_s});
    const QJsonObject json = p.toJson();
    const QJsonArray pairs = json.value(u"defaults"_s).toArray();
    // Seven effects, each followed by its decision, make 14 entries. The decision of effect n sits
    // at 2n + 1, so index 7 belongs to the fourth effect.
    ASSERT_EQ(pairs.size(), 14);
    EXPECT_EQ(pairs.at(0).toString(), u"readFile"_s);
    EXPECT_EQ(pairs.at(7).toString(), u"ask"_s); // gitWrite
    EXPECT_EQ(AutonomyProfile::fromJson(json), p);

    QJsonObject odd = json;
    // An effect with no decision after it makes the length odd.
    odd.insert(u"defaults"_s, QJsonArray{u"readFile"_s});
    EXPECT_FALSE(AutonomyProfile::fromJson(odd));
    QJsonObject unknown = json;
    unknown.insert(u"defaults"_s, QJsonArray{u"teleport"_s, u"allow"_s});
    EXPECT_FALSE(AutonomyProfile::fromJson(unknown));
    QJsonObject missing = json;
    // An absent key is refused, not read as an empty list.
    missing.remove(u"allowedDomains"_s);
    EXPECT_FALSE(AutonomyProfile::fromJson(missing));
}

// Lays out project/src beside outside, with alias leading to project and project/escape leading
// out of it. A failed assertion in SetUp keeps the test body from running.
class Boundary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(real(u"project/src"_s)));
        ASSERT_TRUE(QDir().mkpath(real(u"outside"_s)));
        // The boundary is handed in through a link; it compares in resolved form.
        ASSERT_TRUE(QFile::link(real(u"project"_s), tmp.filePath(u"alias"_s)));
        ASSERT_TRUE(QFile::link(real(u"outside"_s), real(u"project/escape"_s)));
    }
    // Only the temporary directory is resolved; the name is appended untouched. That lets it build
    // paths that do not exist and paths that still contain "..", and keeps expectations right when
    // the temporary directory is itself reached through a link.
    QString real(const QString &name) const { return QDir(tmp.path()).canonicalPath() + u'/' + name; }

    QTemporaryDir tmp;
};

TEST_F(Boundary, AcceptsPathsInsideInTheirCanonicalForm)
{
    const PathBoundary b(tmp.filePath(u"alias"_s));
    EXPECT_EQ(b.root(), real(u"project"_s));
    EXPECT_EQ(b.validate(tmp.filePath(u"alias/src/new dir/file.txt"_s)), real(u"project/src/new dir/file.txt"_s));
    EXPECT_EQ(b.validate(tmp.filePath(u"alias/./src/../src"_s)), real(u"project/src"_s));
    EXPECT_EQ(b.validate(tmp.filePath(u"alias"_s)), real(u"project"_s));
}

TEST_F(Boundary, RefusesWithAReasonThatRepeatsThePathAsGiven)
{
    const PathBoundary b(real(u"project"_s));
    using K = PathBoundary::Violation::Kind;
    struct Case {
        QString path;
        K kind;
        QString text;
    };
    const QString climb = real(u"project/../outside/x"_s);
    const QString link = real(u"project/escape/x"_s);
    const Case cases[] = {
        {climb, K::outsideBoundary, climb + u" está fora da pasta autorizada ("_s + real(u"project"_s) + u")."_s},
        {link, K::escapesThroughSymlink,
         link + u" é um atalho que aponta para fora ("_s + real(u"outside/x"_s) + u")."_s},
        {u"/etc/hosts"_s, K::systemLocation, u"/etc/hosts é um diretório do sistema."_s},
        {u"/usr/lib/x"_s, K::systemLocation, u"/usr/lib/x é um diretório do sistema."_s},
        {u"/media/usb/x"_s, K::unexpectedVolume, u"/media/usb/x está em um volume que não foi autorizado."_s},
        {real(u"project/Notes.app/x"_s), K::insideApplicationBundle,
         real(u"project/Notes.app/x"_s) + u" está dentro de um aplicativo; mexer ali quebra a assinatura dele."_s},
    };
    for (const Case &c : cases) {
        const auto r = b.validate(c.path);
        // Stops the test if the path was accepted, since there is then no error to read below.
        ASSERT_FALSE(r) << c.path.toStdString();
        EXPECT_EQ(r.error().kind, c.kind) << c.path.toStdString();
        EXPECT_EQ(r.error().errorDescription(), c.text);
    }
    // Only a component ending in exactly ".app" counts as a bundle.
    EXPECT_TRUE(b.validate(real(u"project/Notes.application/x"_s)));
    // The message must start with the tilde as typed, not with the expanded home directory.
    const auto tilde = b.validate(u"~/x"_s);
    ASSERT_FALSE(tilde);
    EXPECT_TRUE(tilde.error().errorDescription().startsWith(u"~/x está fora"_s));
}

TEST_F(Boundary, SystemFoldersAndVolumesAreRefusedWhateverTheRoot)
{
    // Even with the whole file system as root, /etc stays refused, while /usr/local is exempt from
    // the rule for /usr.
    const PathBoundary everything(u"/"_s);
    EXPECT_EQ(everything.validate(u"/etc/hosts"_s).error().kind, PathBoundary::Violation::Kind::systemLocation);
    EXPECT_TRUE(everything.validate(u"/usr/local/bin/tool"_s));
    // Naming a volume as the root is not enough; the second constructor argument has to allow it
    // as well.
    const PathBoundary volume(u"/media/usb"_s);
    EXPECT_EQ(volume.validate(u"/media/usb/x"_s).error().kind, PathBoundary::Violation::Kind::unexpectedVolume);
    EXPECT_TRUE(PathBoundary(u"/media/usb"_s, true).validate(u"/media/usb/x"_s));
}

} // namespace
