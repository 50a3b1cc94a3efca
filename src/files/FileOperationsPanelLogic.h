#pragma once
// What the file-operations panel shows, decided from the centre's published state:
// up to three bars (unfinished batches, the running batch, the last report), their
// texts and tones, and what each button asks of the centre. The widget only draws
// this. Plain values; no window needed.
#include "files/FileOperationRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

class FileOperationCenter;

struct FileOperationsPanelState {
    struct RecoveryRow {
        QUuid batchId;
        QString text; // "Interrompido: <title> — 3 item(ns) sem concluir"
    };
    struct ActiveBar {
        QString title;
        std::optional<QString> currentItemName;
        double progress = 0;
        std::optional<QString> queueText; // "+2 na fila"
    };
    struct ReportBar {
        QString summary;
        bool allGood = true; // green with a check mark, else orange with a warning
        QString symbol;
        std::optional<QString> failuresButton; // "Ver erros" / "Ocultar erros"
        QStringList failureLines;              // "• name: reason", while shown
    };

    QList<RecoveryRow> recovery;
    std::optional<ActiveBar> active;
    std::optional<ReportBar> report;

    bool isEmpty() const { return recovery.isEmpty() && !active && !report; }
};

class FileOperationsPanelLogic {
public:
    FileOperationsPanelState state(const FileOperationCenter &center) const;

    bool showsFailures() const { return m_showsFailures; }
    void toggleFailures() { m_showsFailures = !m_showsFailures; }
    // The close mark: hides the list and clears the centre's report.
    void closeReport(FileOperationCenter &center);

private:
    bool m_showsFailures = false;
};

} // namespace orv
