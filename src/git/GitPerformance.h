#pragma once
// The number texts and ratings of the repository speed diagnosis.
#include "git/GitRecords.h"

namespace orv::GitPerformance {

// "%.0f ms" below a second, else "%.2f s", with a point whatever the locale.
QString formatSeconds(double seconds);
QString formatMB(double mb);
QString formatKB(double kb);
GitPerfSample::Rating ratingForTime(double seconds);
// A count grouped in the user's locale.
QString grouped(qint64 count);

} // namespace orv::GitPerformance
