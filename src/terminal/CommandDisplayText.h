#pragma once
// Turns a command line into a short text for step cards and the running-plan banner.
#include <QString>

namespace orv {

// Removes colour sequences (typed "\033[...m" as well as real escape characters) and
// unwraps a line made of echo commands into the texts they echo, joined by " | ";
// then trims spaces and tabs at both ends.
QString strippingANSICodes(const QString &text);

} // namespace orv
