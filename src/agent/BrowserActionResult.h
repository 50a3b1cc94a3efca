#pragma once
// What one page action of the browser agent did, as its follow-up prompt reports it.
#include "models/BrowserPlan.h"

#include <QString>

namespace orv {

struct BrowserActionResult {
    BrowserAction action;
    QString output;
    bool success = false;
};

} // namespace orv
