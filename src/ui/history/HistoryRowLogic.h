#pragma once
// The texts and rules of a history group section and its rows, without a window: the
// plain text a row copies, the copy-all tooltip, when the tab-name line and "Ver
// resultado" show, and which summaries read as errors.
#include "models/HistoryEntry.h"

#include <QString>

namespace orv {

struct HistoryGroup;

namespace HistoryRowLogic {

// How long a copy button shows its check mark, in milliseconds.
constexpr int kCopiedFeedbackMs = 1500;

// The input, then "Comandos:" with the commands and "Resultado:" with the summary,
// each block after an empty line; nothing else.
QString copyText(const HistoryEntry &entry);
// A summary that begins with "Erro" (case-sensitive) shows in red.
bool isErrorSummary(const QString &summary);
// "HH:mm" in local time.
QString timeText(const QDateTime &timestamp);

// The model's title differs from the tab's name: the name shows under it.
bool showsTabName(const HistoryGroup &group);
QString copyAllTooltip(const HistoryGroup &group, bool copied);

} // namespace HistoryRowLogic

} // namespace orv
