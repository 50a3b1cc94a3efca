#include "terminal/TerminalSettings.h"

#include "config/SettingForms.h"

#include <algorithm>

namespace orv::Settings {

using namespace SettingForms;

namespace {
QString formatFontSize(const double &size)
{
    return QString::asprintf("%.0f", std::clamp(size, kMinTerminalFontSize, kMaxTerminalFontSize));
}
} // namespace

constinit const Setting<double> terminalFontSize{"terminalFontSize", constant<kDefaultTerminalFontSize>, parseReal,
                                                 formatFontSize};

} // namespace orv::Settings
