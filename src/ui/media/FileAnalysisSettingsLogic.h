#pragma once
// The values of the "Conteúdo de arquivos" pane: read from the settings once when the
// pane is made, each change written at once under its key (and announced by the
// store). Texts the pane shows that follow from the values live here too. GUI thread.
#include "models/FileAnalysisOptions.h"
#include "models/ProviderType.h"

#include <QString>
#include <QStringList>

#include <set>

namespace orv {

class ConfigStore;

class FileAnalysisSettingsLogic {
public:
    explicit FileAnalysisSettingsLogic(ConfigStore &config);

    ProviderType provider() const { return m_provider; }
    const QString &model() const { return m_model; }
    FileAnalysisDetail documentDetail() const { return m_documentDetail; }
    FileAnalysisDetail imageDetail() const { return m_imageDetail; }
    bool includeSourceText() const { return m_includeSourceText; }
    bool autoOpen() const { return m_autoOpen; }
    qint64 maxSections() const { return m_maxSections; }
    bool isEnabled(FileAnalysisCategory category) const { return m_categories.contains(category); }

    // Also puts the new provider's model setting (or its default) in place of the model.
    void setProvider(ProviderType provider);
    void setModel(const QString &model);
    void setDocumentDetail(FileAnalysisDetail detail);
    void setImageDetail(FileAnalysisDetail detail);
    void setIncludeSourceText(bool on);
    void setAutoOpen(bool on);
    void setMaxSections(qint64 sections); // negative stored as 0
    void setEnabled(FileAnalysisCategory category, bool on);

    // The provider's built-in models, with the chosen one first when it is in none.
    QStringList availableModels() const;
    QString providerCaption() const;
    bool modelHasVision() const;
    // OpenAI or Gemini without its key (read from the secret store at each call).
    bool credentialMissing() const;

    static QString detailTitle(FileAnalysisDetail detail);
    static QString categoryTitle(FileAnalysisCategory category);
    static QString categorySymbol(FileAnalysisCategory category);
    static QString sectionLimitTitle(qint64 sections);
    static const QList<qint64> &sectionLimits();

private:
    ConfigStore &m_config;
    ProviderType m_provider;
    QString m_model;
    FileAnalysisDetail m_documentDetail;
    FileAnalysisDetail m_imageDetail;
    bool m_includeSourceText;
    bool m_autoOpen;
    qint64 m_maxSections;
    std::set<FileAnalysisCategory> m_categories;
};

} // namespace orv
