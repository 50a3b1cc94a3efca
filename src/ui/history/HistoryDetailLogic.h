#pragma once
// The texts of the entry detail sheet, without a window: the plain text "Copiar tudo"
// puts on the clipboard, the date line and the steps heading.
#include "models/HistoryEntry.h"

#include <QString>

namespace orv::HistoryDetailLogic {

// How long a step card's copy button shows its check mark, in milliseconds.
constexpr int kCardCopiedFeedbackMs = 1000;

// "dd/MM/yyyy HH:mm:ss" in local time.
QString timestampText(const QDateTime &timestamp);
// "Solicitação:", "Data:", each step with its exit code and outputs, "--- Resultado ---".
QString copyText(const HistoryEntry &entry);
QString stepsTitle(qsizetype count);

} // namespace orv::HistoryDetailLogic
