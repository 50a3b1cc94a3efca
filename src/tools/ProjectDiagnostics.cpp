/*
 * Derives the count of findings that need action from the list on each call; unknown is not
 * counted.
 */
#include "tools/ProjectDiagnostics.h"

#include <algorithm>

namespace orv {

int ProjectDiagnostics::attentionCount() const
{
    return int(std::count_if(findings.cbegin(), findings.cend(), [](const Finding &f) {
        return f.level == Finding::Level::attention || f.level == Finding::Level::missing;
    }));
}

} // namespace orv
