#pragma once
// The closed list of technologies a repository is tagged with: label, chip colour and
// category. The raw value of each is its case name.
#include <QList>
#include <QString>

#include <optional>

namespace orv {

enum class RepoTech {
    react, vue, angular, svelte, nextjs, nuxt, typescript, javascript, tailwind, html,
    nodejs, python, django, flask, fastapi, java, kotlin, gradle, maven, go, rust, ruby, rails, php, laravel,
    dotnet,
    swift, dart, flutter, ios, android, reactNative,
    docker, k8s, terraform, ansible,
    jupyter, monorepo, shell,
};

enum class RepoTechCategory { frontend, backend, mobile, infra, other };

// A chip colour: sRGB components, or one of the standard named colours.
struct RepoTechColor {
    double red = 0, green = 0, blue = 0;
    QString named; // "yellow", "orange" when the colour is a named one
    bool operator==(const RepoTechColor &) const = default;
};

namespace RepoTechs {
QList<RepoTech> allCases();
QString toRaw(RepoTech tech);
std::optional<RepoTech> fromRaw(const QString &raw); // exact and case-sensitive
QString label(RepoTech tech);
RepoTechColor color(RepoTech tech);
RepoTechCategory category(RepoTech tech);

QList<RepoTechCategory> allCategories();
QString toRaw(RepoTechCategory category); // "Frontend", ..., "Outros"
std::optional<RepoTechCategory> categoryFromRaw(const QString &raw);
} // namespace RepoTechs

inline size_t qHash(RepoTech tech, size_t seed = 0) noexcept { return ::qHash(int(tech), seed); }

} // namespace orv
