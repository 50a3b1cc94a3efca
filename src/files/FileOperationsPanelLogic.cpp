/*
 * Turns the centre's batches and last report into plain values for the panel, and keeps one bit of
 * its own: whether the failure list is open. A running batch takes precedence over the last
 * report, so state() fills at most one of those two bars, while recovery rows can accompany
 * either. Nothing is cached, so a toggle or a change in the centre shows only in a state built
 * afterwards.
 */
#include "files/FileOperationsPanelLogic.h"

#include "files/FileOperationCenter.h"

namespace orv {

FileOperationsPanelState FileOperationsPanelLogic::state(const FileOperationCenter &center) const
{
    FileOperationsPanelState s;
    for (const FileOperationBatch &batch : center.recoverableBatches())
        s.recovery.append({batch.id, QStringLiteral("Interrompido: ") + batch.title() + QStringLiteral(" \u2014 ")
                                         + QString::number(batch.pendingItems().size())
                                         + QStringLiteral(" item(ns) sem concluir")});
    if (const auto batch = center.activeBatch()) {
        FileOperationsPanelState::ActiveBar bar;
        bar.title = batch->title();
        bar.currentItemName = center.currentItemName();
        bar.progress = center.progress();
        if (center.queuedCount() > 0)
            bar.queueText = u'+' + QString::number(center.queuedCount()) + QStringLiteral(" na fila");
        s.active = bar;
    } else if (const auto report = center.lastReport()) {
        FileOperationsPanelState::ReportBar bar;
        bar.summary = report->summary();
        // Items never run count as cancelled in the report, so four done and one pending still
        // give the warning.
        bar.allGood = report->failed == 0 && report->cancelled == 0;
        bar.symbol = bar.allGood ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill");
        if (!report->failures.isEmpty()) {
            bar.failuresButton = m_showsFailures ? QStringLiteral("Ocultar erros") : QStringLiteral("Ver erros");
            if (m_showsFailures) {
                for (const QString &line : report->failures)
                    bar.failureLines.append(QStringLiteral("\u2022 ") + line);
            }
        }
        s.report = bar;
    }
    return s;
}

void FileOperationsPanelLogic::closeReport(FileOperationCenter &center)
{
    // Folds the list again, so the next report with failures does not open already expanded.
    m_showsFailures = false;
    center.clearLastReport();
}

} // namespace orv
