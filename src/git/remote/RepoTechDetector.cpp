/*
 * Works out which technologies a repository uses and publishes the answer one repository at a
 * time. detectMany filters the request into a Batch and opens a few slots; each slot runs
 * detectOne on the remote pool, stores the result back on the detector's thread and then takes the
 * next repository through startNext. The members and the Batch counters are touched only on that
 * thread, which is why they need no lock. The static detection steps add to a set, so several
 * clues for the same technology are harmless.
 */
#include "git/remote/RepoTechDetector.h"

#include "git/remote/RemoteTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace orv {

// State of one detectMany call, kept alive by the callbacks of its running jobs. `next` is the
// index of the first repository not yet started, and `running` counts the jobs whose result has
// not been stored.
struct RepoTechDetector::Batch {
    QList<RemoteRepository> pending;
    qsizetype next = 0;
    int running = 0;
    RemoteProviderPtr provider;
    QPointer<QObject> receiver;
    bool hasReceiver = false;
    std::function<void()> done;
};

RepoTechDetector::RepoTechDetector(QObject *parent) : QObject(parent) {}
RepoTechDetector::~RepoTechDetector() = default;

void RepoTechDetector::detectMany(const QList<RemoteRepository> &repos, RemoteProviderPtr provider, int maxConcurrent,
                                  QObject *receiver, std::function<void()> done)
{
    auto batch = std::make_shared<Batch>();
    batch->provider = std::move(provider);
    batch->receiver = receiver;
    // Remembered separately because a QPointer reads null both when no receiver was given and when
    // the receiver has been destroyed; only the second case suppresses `done`.
    batch->hasReceiver = receiver != nullptr;
    batch->done = std::move(done);
    // Catches a name repeated within this call, which the two member sets cannot show yet because
    // m_inFlight is filled only after the loop.
    QSet<QString> taken;
    for (const RemoteRepository &repo : repos) {
        if (m_techsByRepo.contains(repo.fullName) || m_inFlight.contains(repo.fullName) || taken.contains(repo.fullName))
            continue;
        taken.insert(repo.fullName);
        batch->pending.append(repo);
    }
    // Without a provider nothing is marked in flight, so a later call can still pick up the same
    // repositories. `done` runs here before detectMany returns.
    if (batch->pending.isEmpty() || !batch->provider) {
        if (batch->done)
            batch->done();
        return;
    }
    // The whole batch is marked now, including repositories still waiting for a slot, so an
    // overlapping call does not queue them a second time.
    for (const RemoteRepository &repo : batch->pending)
        m_inFlight.insert(repo.fullName);
    // At least one slot is opened even when maxConcurrent is zero or negative, otherwise the batch
    // would never move. With 3 repositories and a maximum of 5, the limit is 3.
    const int limit = std::max(1, std::min(int(batch->pending.size()), maxConcurrent));
    for (int i = 0; i < limit; ++i)
        startNext(batch);
}

void RepoTechDetector::startNext(const std::shared_ptr<Batch> &batch)
{
    // A slot with nothing left to start ends here, and only the last one calls `done`. With 3
    // repositories and 2 slots, the first job to finish starts the third; the next to finish sees
    // one still running and returns; the last sees zero.
    if (batch->next >= batch->pending.size()) {
        if (batch->running == 0 && batch->done && (!batch->hasReceiver || batch->receiver))
            batch->done();
        return;
    }
    const RemoteRepository repo = batch->pending.at(batch->next++);
    ++batch->running;
    RemoteProviderPtr provider = batch->provider;
    // The worker gets its own copy of the repository and touches no member. The detector is the
    // task's receiver, so if it is destroyed the result is dropped and the batch stops there.
    runRemoteTask(
        this, [repo, provider] { return detectOne(repo, *provider); },
        [this, batch, name = repo.fullName](const QSet<RepoTech> &techs) {
            // The entry is written and the in-flight mark removed before the signal, so a slot
            // that reads the detector or calls detectMany again sees this repository as finished.
            m_techsByRepo.insert(name, techs);
            m_inFlight.remove(name);
            --batch->running;
            Q_EMIT techsChanged(name);
            startNext(batch);
        });
}

// Runs on a worker and blocks on up to two requests: the root listing, then package.json if it is
// listed.
QSet<RepoTech> RepoTechDetector::detectOne(const RemoteRepository &repo, const RemoteGitProvider &provider)
{
    QSet<RepoTech> techs;
    const auto root = provider.fileTree(repo.fullName, QString(), repo.defaultBranch);
    // A failed listing gives an empty set, the same answer as a repository that matches no rule.
    if (!root)
        return techs;
    QSet<QString> names;
    // Names are lowered because the rules below compare lowercase literals: "Cargo.toml" matches
    // "cargo.toml". The node kind is not looked at, so a folder name can match too.
    for (const RemoteFileNode &node : *root)
        names.insert(node.name.toLower());
    applyFileHeuristics(names, techs);
    if (repo.language)
        applyLanguageHint(repo.language->toLower(), techs);
    if (names.contains(QStringLiteral("package.json"))) {
        // Node.js stands even when the file's content cannot be fetched; otherwise the parsed set
        // replaces this one.
        QSet<RepoTech> fromPackage{RepoTech::nodejs};
        if (const auto text = provider.fileContent(repo.fullName, QStringLiteral("package.json"), repo.defaultBranch))
            fromPackage = techsFromPackageJSON(text->toUtf8());
        techs.unite(fromPackage);
    }
    return techs;
}

// Independent rules over the root names, each of which may add several tags. Any order works
// because they only insert: "build.gradle.kts" alone yields gradle and java from one rule and
// kotlin from another.
void RepoTechDetector::applyFileHeuristics(const QSet<QString> &names, QSet<RepoTech> &into)
{
    using T = RepoTech;
    const auto any = [&](std::initializer_list<const char *> wanted) {
        for (const char *name : wanted)
            if (names.contains(QLatin1String(name)))
                return true;
        return false;
    };
    const auto endsWith = [&](std::initializer_list<const char *> suffixes) {
        for (const QString &name : names)
            for (const char *suffix : suffixes)
                if (name.endsWith(QLatin1String(suffix)))
                    return true;
        return false;
    };
    const auto add = [&](std::initializer_list<T> techs) {
        for (T tech : techs)
            into.insert(tech);
    };
    if (any({"package.json"}))
        add({T::nodejs});
    if (any({"tsconfig.json", "tsconfig.base.json"}))
        add({T::typescript});
    if (any({"next.config.js", "next.config.mjs", "next.config.ts"}))
        add({T::nextjs, T::react});
    if (any({"nuxt.config.ts", "nuxt.config.js"}))
        add({T::nuxt, T::vue});
    if (any({"angular.json"}))
        add({T::angular});
    if (any({"svelte.config.js", "svelte.config.cjs"}))
        add({T::svelte});
    if (any({"vue.config.js"}))
        add({T::vue});
    if (any({"tailwind.config.js", "tailwind.config.ts", "tailwind.config.cjs"}))
        add({T::tailwind});
    if (any({"pnpm-workspace.yaml", "lerna.json", "turbo.json", "nx.json"}))
        add({T::monorepo});
    if (any({"requirements.txt", "pipfile", "pipfile.lock", "pyproject.toml", "setup.py", "setup.cfg"}))
        add({T::python});
    if (any({"manage.py"}))
        add({T::django, T::python});
    if (any({"app.py", "wsgi.py"}))
        add({T::python});
    if (any({"pom.xml"}))
        add({T::maven, T::java});
    if (any({"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}))
        add({T::gradle, T::java});
    if (any({"build.gradle.kts"}))
        add({T::kotlin});
    if (any({"go.mod", "go.sum"}))
        add({T::go});
    if (any({"cargo.toml", "cargo.lock"}))
        add({T::rust});
    if (any({"gemfile", "gemfile.lock"}))
        add({T::ruby});
    if (any({"composer.json", "composer.lock"}))
        add({T::php});
    if (any({"artisan"}))
        add({T::laravel, T::php});
    if (any({"global.json", "nuget.config"}) || endsWith({".csproj", ".sln", ".fsproj"}))
        add({T::dotnet});
    if (any({"package.swift"}) || endsWith({".xcodeproj", ".xcworkspace"}))
        add({T::swift, T::ios});
    if (any({"pubspec.yaml", "pubspec.yml"}))
        add({T::flutter, T::dart});
    if (any({"dockerfile", "docker-compose.yml", "docker-compose.yaml"}))
        add({T::docker});
    if (any({"kustomization.yaml", "chart.yaml", "helmfile.yaml"}))
        add({T::k8s});
    if (endsWith({".tf", ".tfvars"}))
        add({T::terraform});
    if (any({"ansible.cfg", "playbook.yml", "playbook.yaml"}))
        add({T::ansible});
    if (endsWith({".ipynb"}))
        add({T::jupyter, T::python});
    // A page beside a package.json is taken as part of a Node project and gets no html tag from
    // this rule.
    if (any({"index.html"}) && !any({"package.json"}))
        add({T::html});
    if (endsWith({".sh", ".bash", ".zsh"}))
        add({T::shell});
}

void RepoTechDetector::applyLanguageHint(const QString &language, QSet<RepoTech> &into)
{
    // Built once, with thread-safe initialisation, and then only read, which matters because
    // several workers can be here together. A language not in the table adds nothing.
    static const QHash<QString, RepoTech> table{
        {QStringLiteral("swift"), RepoTech::swift},         {QStringLiteral("python"), RepoTech::python},
        {QStringLiteral("go"), RepoTech::go},               {QStringLiteral("rust"), RepoTech::rust},
        {QStringLiteral("java"), RepoTech::java},           {QStringLiteral("kotlin"), RepoTech::kotlin},
        {QStringLiteral("ruby"), RepoTech::ruby},           {QStringLiteral("php"), RepoTech::php},
        {QStringLiteral("c#"), RepoTech::dotnet},           {QStringLiteral("javascript"), RepoTech::javascript},
        {QStringLiteral("typescript"), RepoTech::typescript}, {QStringLiteral("html"), RepoTech::html},
        {QStringLiteral("dart"), RepoTech::dart},           {QStringLiteral("shell"), RepoTech::shell},
        {QStringLiteral("jupyter notebook"), RepoTech::jupyter},
    };
    const auto found = table.constFind(language);
    if (found != table.constEnd())
        into.insert(*found);
}

QSet<RepoTech> RepoTechDetector::techsFromPackageJSON(const QByteArray &text)
{
    // The starting value is also the answer for text that is not a JSON object.
    QSet<RepoTech> techs{RepoTech::nodejs};
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return techs;
    QSet<QString> deps;
    // Only the package names matter, not their versions, so the three sections merge into one set.
    // A missing or mistyped section is skipped without losing the others.
    for (const char *section : {"dependencies", "devDependencies", "peerDependencies"}) {
        const QJsonValue value = document.object().value(QLatin1String(section));
        if (!value.isObject())
            continue;
        for (const QString &name : value.toObject().keys())
            deps.insert(name.toLower());
    }
    // Whole-name match: "react-router" on its own does not count as react.
    const auto has = [&](const char *name) { return deps.contains(QLatin1String(name)); };
    if (has("react") || has("react-dom"))
        techs.insert(RepoTech::react);
    if (has("react-native"))
        techs.insert(RepoTech::reactNative);
    // A framework brings its base library along even when the manifest does not list it: "next"
    // alone gives nextjs and react.
    if (has("next"))
        techs.unite({RepoTech::nextjs, RepoTech::react});
    if (has("vue") || has("@vue/runtime-core"))
        techs.insert(RepoTech::vue);
    if (has("nuxt") || has("nuxt3"))
        techs.unite({RepoTech::nuxt, RepoTech::vue});
    if (has("@angular/core"))
        techs.insert(RepoTech::angular);
    if (has("svelte"))
        techs.insert(RepoTech::svelte);
    if (has("tailwindcss"))
        techs.insert(RepoTech::tailwind);
    if (has("typescript"))
        techs.insert(RepoTech::typescript);
    return techs;
}

} // namespace orv

#include "moc_RepoTechDetector.cpp"
