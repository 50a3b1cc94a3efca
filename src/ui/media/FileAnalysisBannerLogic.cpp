/*
 * Turns a queue status into the plain values a banner draws: the status kind picks the look, and
 * the finished outputs are shortened to one line through outputLabel.
 */
#include "ui/media/FileAnalysisBannerLogic.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::FileAnalysisBannerLogic {

QString outputLabel(const QStringList &outputs)
{
    if (outputs.isEmpty())
        return QString();
    const QString first = QFileInfo(outputs.first()).fileName();
    if (outputs.size() == 1)
        return first;
    // The named file is taken off the count: three outputs starting with /x/a.md give "a.md + 2".
    return first + u" + "_s + QString::number(outputs.size() - 1);
}

Card card(const FileAnalysisStatus &status)
{
    Card card;
    switch (status.kind) {
    case FileAnalysisStatus::Kind::idle:
        break;
    case FileAnalysisStatus::Kind::running:
        card.look = Card::Look::running;
        card.title = u"Analisando "_s + status.fileName;
        card.subtitle = status.step;
        break;
    case FileAnalysisStatus::Kind::succeeded:
        card.look = Card::Look::succeeded;
        // Only exactly one output takes the singular. Success with no outputs reads "0 análises
        // prontas", with an empty subtitle and no openLabel, so there is nothing to open.
        card.title = status.outputs.size() == 1 ? u"Análise pronta"_s
                                                : QString::number(status.outputs.size()) + u" análises prontas"_s;
        card.subtitle = outputLabel(status.outputs);
        if (!status.outputs.isEmpty())
            card.openLabel = status.outputs.size() == 1 ? u"Abrir"_s : u"Abrir primeira"_s;
        break;
    case FileAnalysisStatus::Kind::failed:
        card.look = Card::Look::failed;
        card.title = status.message;
        card.showsSettings = status.needsSettings;
        break;
    }
    return card;
}

} // namespace orv::FileAnalysisBannerLogic
