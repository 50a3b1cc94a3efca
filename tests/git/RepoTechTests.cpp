// The technology catalogue and the detector's rules, and the detector's batches over
// a provider that counts what it is asked.
#include "git/remote/RepoTech.h"
#include "git/remote/RepoTechDetector.h"

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "RemoteTestSupport.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

// A QSet has no fixed order, so the labels are sorted to make two results comparable.
QStringList labels(const QSet<RepoTech> &techs)
{
    QStringList out;
    for (RepoTech tech : techs)
        out << RepoTechs::label(tech);
    out.sort();
    return out;
}

} // namespace

TEST(RepoTech, RawValuesAreCaseNamesAndCategoriesRunInOrder)
{
    // The total equals the sum of the category counts checked at the end: 10 + 16 + 6 + 4 + 3 =
    // 39. A new technology changes both.
    EXPECT_EQ(RepoTechs::allCases().size(), 39);
    // Raw values are the case names, such as "reactNative". "React" is a label and is refused.
    EXPECT_FALSE(RepoTechs::fromRaw(s("React")));
    EXPECT_EQ(RepoTechs::fromRaw(s("reactNative")), RepoTech::reactNative);
    EXPECT_EQ(RepoTechs::label(RepoTech::k8s), s("Kubernetes"));
    EXPECT_EQ(RepoTechs::toRaw(RepoTechCategory::other), s("Outros"));
    EXPECT_EQ(RepoTechs::color(RepoTech::react), RepoTechs::color(RepoTech::reactNative));
    EXPECT_EQ(RepoTechs::color(RepoTech::ios).named, s("orange"));
    // 10 frontend, 16 backend, 6 mobile, 4 infra, 3 other.
    QList<int> runs(5, 0);
    // The category's enum value is the index, so the counts also pin the order of the categories,
    // and a sixth category would need a longer list.
    for (RepoTech tech : RepoTechs::allCases())
        ++runs[int(RepoTechs::category(tech))];
    EXPECT_EQ(runs, (QList<int>{10, 16, 6, 4, 3}));
}

TEST(RepoTechDetector, RootNamesLanguageAndPackageJson)
{
    struct Case {
        const char *name;
        QStringList root;
        std::optional<QString> language;
        QString packageJson; // served when the root has package.json
        QStringList expected;
    };
    // Some marks imply or suppress others: a Next.js configuration brings React, and a
    // package.json keeps index.html from counting as HTML. In the React Native case
    // devDependencies is an array, not an object; it is passed over and dependencies still counts.
    // A package.json that is an array or cannot be read still gives Node.js, because its name in
    // the root is enough.
    const QList<Case> cases{
        {"package_json_any_case", {s("Package.JSON")}, {}, s("{}"), {s("Node.js")}},
        {"folder_named_dockerfile", {s("dockerfile")}, {}, {}, {s("Docker")}},
        {"next_without_package_json", {s("next.config.js")}, {}, {}, {s("Next.js"), s("React")}},
        {"index_html_with_package_json", {s("index.html"), s("package.json")}, {}, s("{}"), {s("Node.js")}},
        {"index_html_alone", {s("index.html")}, {}, {}, {s("HTML")}},
        {"kotlin_gradle", {s("build.gradle.kts")}, {}, {}, {s("Gradle"), s("Java"), s("Kotlin")}},
        {"groovy_gradle", {s("build.gradle")}, {}, {}, {s("Gradle"), s("Java")}},
        {"swift_package", {s("PACKAGE.swift")}, {}, {}, {s("Swift"), s("iOS")}},
        {"notebook", {s("a.ipynb")}, {}, {}, {s("Jupyter"), s("Python")}},
        {"notebook_language", {s("x")}, s("Jupyter Notebook"), {}, {s("Jupyter")}},
        {"c_sharp_language", {s("x")}, s("C#"), {}, {s(".NET")}},
        {"unknown_language", {s("x")}, s("Vue"), {}, {}},
        {"react_native_without_react", {s("package.json")}, {},
         s(R"({"dependencies":{"react-native":"1"},"devDependencies":[1]})"), {s("Node.js"), s("React Native")}},
        {"package_json_array", {s("package.json")}, {}, s("[1]"), {s("Node.js")}},
        {"package_json_unreadable", {s("package.json")}, {}, {}, {s("Node.js")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider provider;
        RemoteRepository r = repo(s("r"));
        r.language = c.language;
        for (const QString &name : c.root)
            provider.trees[r.fullName].append({name, name, name, RemoteFileNodeType::file, std::nullopt});
        // An empty text means the file is listed in the root but not served, so reading it ends in
        // notFound.
        if (!c.packageJson.isEmpty())
            provider.files[r.fullName + s(":package.json")] = c.packageJson;
        QStringList expected = c.expected;
        // Sorted the same way as the labels, so the table may list its expectations in any order.
        expected.sort();
        EXPECT_EQ(labels(RepoTechDetector::detectOne(r, provider)), expected);
    }
}

TEST(RepoTechDetector, BatchesKeepTheBoundCacheResultsAndSkipWhatIsInFlight)
{
    auto provider = std::make_shared<FakeProvider>();
    // Each listing waits until four run together, so the batch really reaches its limit. Otherwise
    // quick listings might never overlap, and the check for at most four would prove little.
    provider->holdUntilRunning = 4;
    QList<RemoteRepository> repos;
    for (int i = 0; i < 10; ++i) {
        repos.append(repo(QString::number(i)));
        if (i != 3) // repository 3's root listing fails
            provider->trees[repos.last().fullName] = {{s("1"), s("go.mod"), s("go.mod"), RemoteFileNodeType::file, {}}};
    }
    RepoTechDetector detector;
    int published = 0;
    QObject::connect(&detector, &RepoTechDetector::techsChanged, [&] { ++published; });
    bool firstDone = false;
    bool secondDone = false;
    detector.detectMany(repos, provider, 4, &detector, [&] { firstDone = true; });
    // Everything is in flight: the second batch starts nothing and completes at once.
    detector.detectMany(repos, provider, 0, &detector, [&] { secondDone = true; });
    // Checked before any event is processed, so the second batch must have called back from inside
    // detectMany.
    EXPECT_TRUE(secondDone);
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_LE(provider->mostRunning.load(), 4);
    // One signal for each of the ten repositories, the one whose listing failed included.
    EXPECT_EQ(published, 10);
    EXPECT_TRUE(detector.inFlight().isEmpty());
    EXPECT_EQ(detector.techs(repos[0].fullName), QSet<RepoTech>{RepoTech::go});
    // The failure is stored as an empty set. The key being present is what separates "looked at,
    // nothing found" from "not looked at yet", and it keeps the next batch from asking again.
    EXPECT_TRUE(detector.techsByRepo().contains(repos[3].fullName));
    EXPECT_TRUE(detector.techs(repos[3].fullName).isEmpty());
    // A failed listing is not tried again.
    const int calls = provider->calls.load();
    detector.detectMany(repos, provider, 4);
    EXPECT_EQ(provider->calls.load(), calls);
}
