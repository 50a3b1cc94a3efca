// Names of stored key combinations, and the stored code of a key pressed here.
#include "app/HotKeyManager.h"
#include "app/KeyCodeNames.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace key_code_names_tests {

// The recorder showed ⌃ ⌥ ⌘ glyphs on a keyboard that has none.
TEST(KeyCodeNames, NamesCombinationsWithThisKeyboardsModifiersInTheirFixedOrder)
{
    struct Case {
        qint64 keyCode;
        qint64 modifiers;
        const char *expected;
    };
    const Case cases[] = {
        {40, 0x40000, "Meta+K"},
        {40, 0x40000 | 0x80000, "Meta+Alt+K"},
        {17, 0x100000 | 0x20000, "Ctrl+Shift+T"},       // command before shift whatever was pressed first
        {49, 0, "Space"},
        {10, 0, "Key(10)"},                          // the ISO key has no name
        {10, 0x100000, "Ctrl+Key(10)"},
        {50, 0x40000 | 0x10000, "Meta+`"},             // caps lock and other bits are not shown
        {42, 0, "\\"},
        {96, 0x1E0000, "Meta+Ctrl+Alt+Shift+F5"},
        {123, 0, "←"},
        {126, 0x80000, "Alt+↑"},
        {51, 0x100000, "Ctrl+Delete"},
        {40, -1, "K"},                               // a negative mask from a hand-edited file
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyCodeNames::describe(c.keyCode, c.modifiers), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(KeyCodeNames, EveryKeyThatCanBeRecordedHasAName)
{
    // Sixty-eight keys carry a name; each maps back from the key that types it here.
    int named = 0;
    for (int code = 0; code < 200; ++code) {
        if (!KeyCodeNames::name(code).startsWith(u"Key("))
            ++named;
    }
    EXPECT_EQ(named, 68);
    struct Case {
        int qtKey;
        std::optional<quint16> code;
    };
    const Case cases[] = {{Qt::Key_K, 40},          {Qt::Key_A, 0},       {Qt::Key_5, 23},
                          {Qt::Key_Percent, 23},    {Qt::Key_QuoteLeft, 50}, {Qt::Key_AsciiTilde, 50},
                          {Qt::Key_Backtab, 48},    {Qt::Key_Enter, 36},  {Qt::Key_Backspace, 51},
                          {Qt::Key_Escape, 53},     {Qt::Key_F1, 122},    {Qt::Key_F12, 111},
                          {Qt::Key_Left, 123},      {Qt::Key_Up, 126},    {Qt::Key_Control, std::nullopt},
                          {Qt::Key_F13, std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(HotKeyManager::keyCodeForQtKey(c.qtKey), c.code) << c.qtKey;
}

} // namespace key_code_names_tests
