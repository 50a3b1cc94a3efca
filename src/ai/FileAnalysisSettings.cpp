/*
 * Binds each file-analysis option to its storage key, a default, a parser for the stored text and
 * a formatter for writing it back. A parser returns nullopt for text that gives no usable value,
 * which leaves the option to its default. The provider and model defaults are computed from the
 * ConfigStore at lookup, so they follow changes to the settings they derive from. The section
 * limit and the category set have parsers of their own, which repair some input instead of
 * rejecting it.
 */
#include "ai/FileAnalysisSettings.h"

#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/SettingForms.h"

#include <algorithm>

namespace orv::Settings {

using namespace SettingForms;

namespace {
using Categories = std::set<FileAnalysisCategory>;

std::optional<QString> parseModel(const QString &stored)
{
    // An empty text means that no model was chosen, so it must not be passed on as a model name.
    return stored.isEmpty() ? std::nullopt : std::optional(stored);
}

std::optional<qint64> parseMaxSections(const QString &stored)
{
    const auto sections = parseInteger(stored);
    // A stored "-3" becomes 0, while text that is no integer gives nullopt.
    return sections ? std::optional(std::max<qint64>(0, *sections)) : std::nullopt;
}

Categories allCategories(const ConfigStore &)
{
    const auto all = allCases<FileAnalysisCategory>();
    return Categories(all.begin(), all.end());
}

std::optional<Categories> parseCategories(const QString &stored)
{
    const auto names = parseStringArray(stored);
    if (!names)
        return std::nullopt;
    Categories categories;
    for (const QString &name : *names) {
        // An unknown name is skipped without failing the whole list. If no name is known, the
        // result is an empty set, not nullopt, so the default of all categories does not come
        // back.
        if (auto category = fromRaw<FileAnalysisCategory>(name))
            categories.insert(*category);
    }
    return categories;
}

QString formatCategories(const Categories &value)
{
    QStringList names;
    for (FileAnalysisCategory category : value)
        names.append(toRaw(category));
    // The set iterates in the order of the enum values, not of their names, so the names are
    // sorted here.
    names.sort();
    return formatStringArray(names);
}
} // namespace

constinit const Setting<ProviderType> fileAnalysisProvider{
    "fileAnalysisProvider", [](const ConfigStore &config) { return config.get(defaultProvider); },
    parseRaw<ProviderType>, formatRaw<ProviderType>};
// Two lookups in a row: first the file-analysis provider, which may itself fall back to the
// default provider, then the model setting of that provider.
constinit const Setting<QString> fileAnalysisModel{
    "fileAnalysisModel", [](const ConfigStore &config) { return config.get(model(config.get(fileAnalysisProvider))); },
    parseModel, formatText};
constinit const Setting<FileAnalysisDetail> fileAnalysisDocumentDetail =
    enumeration<FileAnalysisDetail::detailed>("fileAnalysisDocumentDetail");
constinit const Setting<FileAnalysisDetail> fileAnalysisImageDetail =
    enumeration<FileAnalysisDetail::deep>("fileAnalysisImageDetail");
constinit const Setting<bool> fileAnalysisIncludeSourceText = boolean<false>("fileAnalysisIncludeSourceText");
constinit const Setting<bool> fileAnalysisAutoOpen = boolean<true>("fileAnalysisAutoOpen");
constinit const Setting<qint64> fileAnalysisMaxSections{"fileAnalysisMaxSections", constant<qint64(0)>,
                                                        parseMaxSections, formatInteger};
constinit const Setting<Categories> fileAnalysisEnabledCategories{"fileAnalysisEnabledCategories", allCategories,
                                                                  parseCategories, formatCategories};

} // namespace orv::Settings
