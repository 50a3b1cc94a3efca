#pragma once
// The ratio of a split while its divider is dragged: the ratio at the drag's start
// plus the pointer's travel over the split's length, kept within the split's bounds.
// It counts from the start rather than from the last move, so however many moves
// arrive, the same pointer position gives the same ratio.
#include <algorithm>

namespace orv {

// A split without length keeps the start ratio, brought within the bounds.
inline double draggedRatio(double startRatio, double translation, double length, double minRatio, double maxRatio)
{
    const double ratio = length > 0 ? startRatio + translation / length : startRatio;
    return std::clamp(ratio, minRatio, maxRatio);
}

} // namespace orv
