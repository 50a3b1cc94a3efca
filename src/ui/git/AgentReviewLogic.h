#pragma once
// The texts and marks of the agent review: the header's totals, a file's counts, its
// change icon, and the rows of a file's hunks. Pure (the named colours aside).
#include "models/UnifiedDiff.h"
#include "ui/git/GitPatchView.h"

#include <QString>

namespace orv::AgentReviewLogic {

// "3 arquivos · +12 −4" (U+00B7, U+2212).
QString totalsText(qsizetype files, qint64 added, qint64 removed);
// "+5 −2".
QString countsText(const DiffFile &file);
QString changeSymbol(const DiffFile::Change &change);
QString changeColorName(const DiffFile::Change &change); // "orange", "green", "red", "secondary", "blue"
// " ", "+", "−".
QString marker(DiffLine::Kind kind);
// A header row per hunk, then its lines.
QList<GitPatchRow> rows(const DiffFile &file);

} // namespace orv::AgentReviewLogic
