/*
 * Holds a working copy of the file analysis settings beside the store. The constructor fills the
 * copy, and each setter changes the copy first and then writes the same value to the store, so the
 * getters and the derived texts follow at once. A change made in the store by other code is not
 * read back into this object.
 */
#include "ui/media/FileAnalysisSettingsLogic.h"

#include "ai/FileAnalysisSettings.h"
#include "ai/ModelCapabilities.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"

using namespace Qt::StringLiterals;

namespace orv {

FileAnalysisSettingsLogic::FileAnalysisSettingsLogic(ConfigStore &config)
    : m_config(config), m_provider(config.get(Settings::fileAnalysisProvider)),
      m_model(config.get(Settings::fileAnalysisModel)),
      m_documentDetail(config.get(Settings::fileAnalysisDocumentDetail)),
      m_imageDetail(config.get(Settings::fileAnalysisImageDetail)),
      m_includeSourceText(config.get(Settings::fileAnalysisIncludeSourceText)),
      m_autoOpen(config.get(Settings::fileAnalysisAutoOpen)),
      m_maxSections(config.get(Settings::fileAnalysisMaxSections)),
      m_categories(config.get(Settings::fileAnalysisEnabledCategories))
{
}

// Makes two writes, the provider and then its model. The model goes through setModel, so the copy
// and the stored analysis model change together and the previous provider's model does not stay
// selected.
void FileAnalysisSettingsLogic::setProvider(ProviderType provider)
{
    m_provider = provider;
    m_config.set(Settings::fileAnalysisProvider, provider);
    setModel(m_config.get(Settings::model(provider)));
}

// The name is stored as given, without a check against the catalogue; availableModels copes with a
// name that is not listed there.
void FileAnalysisSettingsLogic::setModel(const QString &model)
{
    m_model = model;
    m_config.set(Settings::fileAnalysisModel, model);
}

void FileAnalysisSettingsLogic::setDocumentDetail(FileAnalysisDetail detail)
{
    m_documentDetail = detail;
    m_config.set(Settings::fileAnalysisDocumentDetail, detail);
}

void FileAnalysisSettingsLogic::setImageDetail(FileAnalysisDetail detail)
{
    m_imageDetail = detail;
    m_config.set(Settings::fileAnalysisImageDetail, detail);
}

void FileAnalysisSettingsLogic::setIncludeSourceText(bool on)
{
    m_includeSourceText = on;
    m_config.set(Settings::fileAnalysisIncludeSourceText, on);
}

void FileAnalysisSettingsLogic::setAutoOpen(bool on)
{
    m_autoOpen = on;
    m_config.set(Settings::fileAnalysisAutoOpen, on);
}

// Negative values are raised to 0 before both the copy and the write: -5 becomes 0, which
// sectionLimitTitle shows as "Todas", while 25 stays 25.
void FileAnalysisSettingsLogic::setMaxSections(qint64 sections)
{
    m_maxSections = std::max<qint64>(sections, 0);
    m_config.set(Settings::fileAnalysisMaxSections, m_maxSections);
}

// Inserting a category already present or erasing an absent one leaves the set as it was. The
// whole set is written under one key on every call.
void FileAnalysisSettingsLogic::setEnabled(FileAnalysisCategory category, bool on)
{
    if (on)
        m_categories.insert(category);
    else
        m_categories.erase(category);
    m_config.set(Settings::fileAnalysisEnabledCategories, m_categories);
}

QStringList FileAnalysisSettingsLogic::availableModels() const
{
    QStringList models = modelCatalogue(m_provider);
    // Keeps a chosen model selectable even when the provider's catalogue does not list it. With a
    // catalogue of a and b, model c gives c, a, b; model b or an empty model gives a, b.
    if (!m_model.isEmpty() && !models.contains(m_model))
        models.prepend(m_model);
    return models;
}

QString FileAnalysisSettingsLogic::providerCaption() const
{
    if (m_provider == ProviderType::ollama)
        return u"O conteúdo é processado pelo Ollama no seu computador."_s;
    return u"O texto extraído e as imagens são enviados ao "_s + displayName(m_provider) + u"."_s;
}

// Depends on the model name alone, so the answer can change with setModel as well as with
// setProvider.
bool FileAnalysisSettingsLogic::modelHasVision() const
{
    return capabilities(m_model).supportsVision;
}

bool FileAnalysisSettingsLogic::credentialMissing() const
{
    switch (m_provider) {
    case ProviderType::openAI:
        return m_config.secret(Settings::openAIAPIKey).isEmpty();
    case ProviderType::gemini:
        return m_config.secret(Settings::geminiAPIKey).isEmpty();
    // Ollama needs no key here, so it is not reported as missing one.
    case ProviderType::ollama:
        break;
    }
    return false;
}

// The last case leaves the switch and takes the return after it, so the function has a result on
// every path without a default label. The other title and symbol functions below do the same.
QString FileAnalysisSettingsLogic::detailTitle(FileAnalysisDetail detail)
{
    switch (detail) {
    case FileAnalysisDetail::concise:
        return u"Conciso"_s;
    case FileAnalysisDetail::detailed:
        return u"Detalhado"_s;
    case FileAnalysisDetail::deep:
        break;
    }
    return u"Profundo"_s;
}

QString FileAnalysisSettingsLogic::categoryTitle(FileAnalysisCategory category)
{
    switch (category) {
    case FileAnalysisCategory::image:
        return u"Imagens"_s;
    case FileAnalysisCategory::pdf:
        return u"PDF"_s;
    case FileAnalysisCategory::word:
        return u"Word"_s;
    case FileAnalysisCategory::presentation:
        return u"PowerPoint"_s;
    case FileAnalysisCategory::spreadsheet:
        return u"Planilhas"_s;
    case FileAnalysisCategory::otherDocument:
        break;
    }
    return u"RTF, ODT e HTML"_s;
}

QString FileAnalysisSettingsLogic::categorySymbol(FileAnalysisCategory category)
{
    switch (category) {
    case FileAnalysisCategory::image:
        return u"photo"_s;
    case FileAnalysisCategory::pdf:
        return u"doc.richtext"_s;
    case FileAnalysisCategory::word:
        return u"doc.text"_s;
    case FileAnalysisCategory::presentation:
        return u"rectangle.on.rectangle"_s;
    case FileAnalysisCategory::spreadsheet:
        return u"tablecells"_s;
    case FileAnalysisCategory::otherDocument:
        break;
    }
    return u"doc"_s;
}

// Built on the first call and shared afterwards, so the returned reference stays valid. The
// leading 0 stands for no limit.
const QList<qint64> &FileAnalysisSettingsLogic::sectionLimits()
{
    static const QList<qint64> limits{0, 10, 25, 50, 100};
    return limits;
}

// 0 gives "Todas", 25 gives "25 seções".
QString FileAnalysisSettingsLogic::sectionLimitTitle(qint64 sections)
{
    return sections == 0 ? u"Todas"_s : QString::number(sections) + u" seções"_s;
}

} // namespace orv
