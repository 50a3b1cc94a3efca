#pragma once
// A soft check: an "impossible" state is logged with file and line, and the code
// recovers with `action` instead of aborting.
#include "platform/OrvLog.h"

#define ORV_CHECK(cond, action)                                                                   \
    if (Q_LIKELY(cond)) {                                                                         \
    } else {                                                                                      \
        qCWarning(orv::OrvLog::general, "%s failed at %s:%d", #cond, __FILE__, __LINE__);         \
        action;                                                                                   \
    }
