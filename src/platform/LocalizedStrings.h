#pragma once
#include <QString>

namespace orv {

// The application's string catalogue (Brazilian Portuguese). A key without an
// entry is shown as the key itself.
QString localized(const char *key);

} // namespace orv
