#include "terminal/TerminalSettings.h"

#include "config/SettingForms.h"

#include <algorithm>

namespace orv::Settings {

using namespace SettingForms;

namespace {
// A function, not constant<>: a floating-point template argument is not taken by every
// compiler we build with.
double defaultTerminalFontSize(const ConfigStore &)
{
    return kDefaultTerminalFontSize;
}

QString formatFontSize(const double &size)
{
    return QString::asprintf("%.0f", std::clamp(size, kMinTerminalFontSize, kMaxTerminalFontSize));
}
} // namespace

constinit const Setting<double> terminalFontSize{"terminalFontSize", defaultTerminalFontSize, parseReal,
                                                 formatFontSize};

} // namespace orv::Settings
