#pragma once
// Settings of document and image analysis. They sit beside the provider settings
// because their defaults derive from them.
#include "config/Setting.h"
#include "models/FileAnalysisOptions.h"
#include "models/ProviderType.h"

#include <set>

namespace orv::Settings {

// The default provider unless one of the three providers is stored.
extern const Setting<ProviderType> fileAnalysisProvider;
// When missing or empty: the model setting of the file-analysis provider.
extern const Setting<QString> fileAnalysisModel;
extern const Setting<FileAnalysisDetail> fileAnalysisDocumentDetail;
extern const Setting<FileAnalysisDetail> fileAnalysisImageDetail;
extern const Setting<bool> fileAnalysisIncludeSourceText;
extern const Setting<bool> fileAnalysisAutoOpen;
// Never below 0.
extern const Setting<qint64> fileAnalysisMaxSections;
// All categories when missing or undecodable; names of no category are dropped.
// Stored sorted by name, so one set is always one text.
extern const Setting<std::set<FileAnalysisCategory>> fileAnalysisEnabledCategories;

} // namespace orv::Settings
