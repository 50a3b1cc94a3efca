#pragma once
// What the file analysis banner shows for a status of the queue: nothing while idle,
// the running card (file, step, "Cancelar"), the success card (count, first file,
// "Abrir"/"Abrir primeira", "Finder", close) or the failure card (message,
// "Configurações" when the settings can help, close). Pure.
#include "media/FileAnalysisJobController.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::FileAnalysisBannerLogic {

struct Card {
    enum class Look { hidden, running, succeeded, failed };
    Look look = Look::hidden;
    QString title;    // running: "Analisando <file>"; success: the count; failure: the message
    QString subtitle; // running: the step; success: the output summary
    std::optional<QString> openLabel; // success with at least one output
    bool showsSettings = false;
};

Card card(const FileAnalysisStatus &status);
// "" / "a.md" / "a.md + 2".
QString outputLabel(const QStringList &outputs);

} // namespace orv::FileAnalysisBannerLogic
