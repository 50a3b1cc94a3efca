// The terminal's settings: the stored text of the font size and its reading rule.
#include "terminal/TerminalSettings.h"

#include "support/SettingPins.h"

using namespace orv;
using namespace orv::test;

namespace {

using S = QString;

// A new size is clamped and stored whole; reading takes any whole decimal text.
TEST(TerminalSettings, FontSizeKeepsItsDefaultAndStoredText)
{
    checkPins({
        pin(Settings::terminalFontSize, "terminalFontSize", 13.0,
            {{14.6, S("15")}, {40.0, S("36")}, {7.2, S("8")}, {12.0, S("12")}}),
    });
}

TEST(TerminalSettings, FontSizeReadsAWholeDecimalTextWithoutARange)
{
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("14.5"), 14.5}, {QStringLiteral("1.45e1"), 14.5}, {QStringLiteral("5."), 5.0},
        {QStringLiteral(".5"), 0.5},    {QStringLiteral("40"), 40.0},     {QStringLiteral("-3"), -3.0},
        {QStringLiteral(" 14"), 13.0},  {QStringLiteral("14 "), 13.0},    {QStringLiteral("14,5"), 13.0},
        {QString(), 13.0},              {QStringLiteral("."), 13.0},      {QStringLiteral("e5"), 13.0},
        {QStringLiteral("1e"), 13.0},   {QStringLiteral("nan"), 13.0},    {QStringLiteral("inf"), 13.0},
        {QStringLiteral("1e999"), 13.0}, {QStringLiteral("0x10"), 13.0},
    };
    SettingsWorld w;
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toStdString());
        w.persistence.setConfig(Settings::terminalFontSize.name(), stored);
        EXPECT_EQ(w.config.get(Settings::terminalFontSize), expected);
    }
}

} // namespace
