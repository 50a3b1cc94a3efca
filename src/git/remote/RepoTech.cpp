/*
 * Answers every question about a technology from one constant table, so label, colour, category
 * and raw name cannot drift apart between functions. Lookups by enum value index the table
 * directly, while lookups by raw text scan it. Categories have no table: their raw names come from
 * a switch, and the reverse lookup tries each listed category against that switch. Nothing here
 * changes after start-up, so the functions can be called from any thread.
 */
#include "git/remote/RepoTech.h"

#include <array>

namespace orv {

namespace {

// One technology's data. `named` is empty when r, g and b hold the colour; when it is set, the
// three numbers are zero placeholders.
struct TechRow {
    RepoTech tech;
    const char *raw;
    const char *label;
    double r, g, b;
    const char *named;
    RepoTechCategory category;
};

using C = RepoTechCategory;
// Rows must stand in the order of the RepoTech enum, because row() uses the enum value as the
// index. A row too many does not compile, but a missing one does: the last slot is then
// zero-filled, with null texts and the tech value of `react`. Adding a technology means changing
// the enum, this table and the count together.
constexpr std::array<TechRow, 39> kTechs{{
    {RepoTech::react, "react", "React", 0.38, 0.78, 0.93, "", C::frontend},
    {RepoTech::vue, "vue", "Vue", 0.26, 0.71, 0.51, "", C::frontend},
    {RepoTech::angular, "angular", "Angular", 0.86, 0.20, 0.20, "", C::frontend},
    {RepoTech::svelte, "svelte", "Svelte", 0.96, 0.36, 0.13, "", C::frontend},
    {RepoTech::nextjs, "nextjs", "Next.js", 0.55, 0.55, 0.55, "", C::frontend},
    {RepoTech::nuxt, "nuxt", "Nuxt", 0.26, 0.71, 0.51, "", C::frontend},
    {RepoTech::typescript, "typescript", "TypeScript", 0.18, 0.48, 0.78, "", C::frontend},
    {RepoTech::javascript, "javascript", "JavaScript", 0, 0, 0, "yellow", C::frontend},
    {RepoTech::tailwind, "tailwind", "Tailwind", 0.15, 0.69, 0.78, "", C::frontend},
    {RepoTech::html, "html", "HTML", 0.91, 0.40, 0.20, "", C::frontend},
    {RepoTech::nodejs, "nodejs", "Node.js", 0.36, 0.66, 0.34, "", C::backend},
    {RepoTech::python, "python", "Python", 0.22, 0.49, 0.72, "", C::backend},
    {RepoTech::django, "django", "Django", 0.22, 0.49, 0.72, "", C::backend},
    {RepoTech::flask, "flask", "Flask", 0.22, 0.49, 0.72, "", C::backend},
    {RepoTech::fastapi, "fastapi", "FastAPI", 0.22, 0.49, 0.72, "", C::backend},
    {RepoTech::java, "java", "Java", 0.65, 0.34, 0.13, "", C::backend},
    {RepoTech::kotlin, "kotlin", "Kotlin", 0.62, 0.27, 0.85, "", C::backend},
    {RepoTech::gradle, "gradle", "Gradle", 0.65, 0.34, 0.13, "", C::backend},
    {RepoTech::maven, "maven", "Maven", 0.65, 0.34, 0.13, "", C::backend},
    {RepoTech::go, "go", "Go", 0.07, 0.69, 0.81, "", C::backend},
    {RepoTech::rust, "rust", "Rust", 0.86, 0.42, 0.20, "", C::backend},
    {RepoTech::ruby, "ruby", "Ruby", 0.78, 0.20, 0.20, "", C::backend},
    {RepoTech::rails, "rails", "Rails", 0.78, 0.20, 0.20, "", C::backend},
    {RepoTech::php, "php", "PHP", 0.30, 0.27, 0.55, "", C::backend},
    {RepoTech::laravel, "laravel", "Laravel", 0.30, 0.27, 0.55, "", C::backend},
    {RepoTech::dotnet, "dotnet", ".NET", 0.34, 0.47, 0.78, "", C::backend},
    {RepoTech::swift, "swift", "Swift", 0, 0, 0, "orange", C::mobile},
    {RepoTech::dart, "dart", "Dart", 0.16, 0.55, 0.78, "", C::mobile},
    {RepoTech::flutter, "flutter", "Flutter", 0.16, 0.55, 0.78, "", C::mobile},
    {RepoTech::ios, "ios", "iOS", 0, 0, 0, "orange", C::mobile},
    {RepoTech::android, "android", "Android", 0.42, 0.69, 0.16, "", C::mobile},
    {RepoTech::reactNative, "reactNative", "React Native", 0.38, 0.78, 0.93, "", C::mobile},
    {RepoTech::docker, "docker", "Docker", 0.16, 0.55, 0.85, "", C::infra},
    {RepoTech::k8s, "k8s", "Kubernetes", 0.24, 0.40, 0.85, "", C::infra},
    {RepoTech::terraform, "terraform", "Terraform", 0.40, 0.27, 0.78, "", C::infra},
    {RepoTech::ansible, "ansible", "Ansible", 0.78, 0.10, 0.10, "", C::infra},
    {RepoTech::jupyter, "jupyter", "Jupyter", 0.22, 0.49, 0.72, "", C::other},
    {RepoTech::monorepo, "monorepo", "Monorepo", 0.54, 0.42, 0.78, "", C::other},
    {RepoTech::shell, "shell", "Shell", 0.45, 0.45, 0.45, "", C::other},
}};

// No search and no range check: RepoTech::docker has value 32 and so reads the 33rd row. A value
// cast from an outside integer must be checked before it gets here.
const TechRow &row(RepoTech tech)
{
    return kTechs[std::size_t(tech)];
}

} // namespace

namespace RepoTechs {

QList<RepoTech> allCases()
{
    QList<RepoTech> all;
    for (const TechRow &r : kTechs)
        all.append(r.tech);
    return all;
}

QString toRaw(RepoTech tech)
{
    return QString::fromLatin1(row(tech).raw);
}

std::optional<RepoTech> fromRaw(const QString &raw)
{
    // A linear scan is enough for 39 rows. Comparison is exact, so "reactNative" is found and
    // "reactnative" gives nothing.
    for (const TechRow &r : kTechs)
        if (raw == QLatin1String(r.raw))
            return r.tech;
    return std::nullopt;
}

QString label(RepoTech tech)
{
    return QString::fromLatin1(row(tech).label);
}

RepoTechColor color(RepoTech tech)
{
    // Callers should look at `named` first: javascript comes back as 0, 0, 0 with "yellow", which
    // would be black if only the components were read.
    const TechRow &r = row(tech);
    return {r.r, r.g, r.b, QString::fromLatin1(r.named)};
}

RepoTechCategory category(RepoTech tech)
{
    return row(tech).category;
}

// categoryFromRaw searches this list, so a new category left out of it could be written by toRaw
// but not read back.
QList<RepoTechCategory> allCategories()
{
    return {C::frontend, C::backend, C::mobile, C::infra, C::other};
}

QString toRaw(RepoTechCategory category)
{
    switch (category) {
    case C::frontend:
        return QStringLiteral("Frontend");
    case C::backend:
        return QStringLiteral("Backend");
    case C::mobile:
        return QStringLiteral("Mobile");
    case C::infra:
        return QStringLiteral("Infra");
    case C::other:
        return QStringLiteral("Outros");
    }
    // Reached only by a value outside the listed cases; the result is then an empty string.
    return {};
}

std::optional<RepoTechCategory> categoryFromRaw(const QString &raw)
{
    // Reuses toRaw, so both directions share one spelling: "Outros" gives `other`, and "other"
    // gives nothing.
    for (RepoTechCategory category : allCategories())
        if (toRaw(category) == raw)
            return category;
    return std::nullopt;
}

} // namespace RepoTechs

} // namespace orv
