/*
 * Turns a stored key code and modifier flags into display text through a fixed table. describe()
 * puts the modifier names before what name() gives for the key. The keyboard is not consulted, so
 * a code reads the same in every session.
 */
#include "app/KeyCodeNames.h"

#include "app/HotKeyManager.h"

#include <QHash>
#include <QStringList>

namespace orv::KeyCodeNames {

namespace {

const QHash<qint64, QString> &names()
{
    // Built at the first call and then only read. name() compares iterators from two calls, which
    // needs both to return this same table.
    static const QHash<qint64, QString> table = [] {
        const std::pair<int, const char *> rows[] = {
            {0, "A"},       {1, "S"},      {2, "D"},      {3, "F"},      {4, "H"},      {5, "G"},
            {6, "Z"},       {7, "X"},      {8, "C"},      {9, "V"},      {11, "B"},     {12, "Q"},
            {13, "W"},      {14, "E"},     {15, "R"},     {16, "Y"},     {17, "T"},     {31, "O"},
            {32, "U"},      {34, "I"},     {35, "P"},     {37, "L"},     {38, "J"},     {40, "K"},
            {45, "N"},      {46, "M"},     {18, "1"},     {19, "2"},     {20, "3"},     {21, "4"},
            {23, "5"},      {22, "6"},     {26, "7"},     {28, "8"},     {25, "9"},     {29, "0"},
            {24, "="},      {27, "-"},     {30, "]"},     {33, "["},     {39, "'"},     {41, ";"},
            {42, "\\"},     {43, ","},     {44, "/"},     {47, "."},     {50, "`"},     {36, "Return"},
            {48, "Tab"},    {49, "Space"}, {51, "Delete"}, {53, "Esc"},  {122, "F1"},   {120, "F2"},
            {99, "F3"},     {118, "F4"},   {96, "F5"},    {97, "F6"},    {98, "F7"},    {100, "F8"},
            {101, "F9"},    {109, "F10"},  {103, "F11"},  {111, "F12"},  {123, "←"},    {124, "→"},
            {125, "↓"},     {126, "↑"}};
        QHash<qint64, QString> t;
        // The arrows are UTF-8 sequences; read as Latin-1 each would become several wrong
        // characters.
        for (const auto &[code, text] : rows)
            t.insert(code, QString::fromUtf8(text));
        return t;
    }();
    return table;
}

} // namespace

QString name(qint64 keyCode)
{
    const auto it = names().constFind(keyCode);
    // A code without a row stays readable: 10 gives "Key(10)".
    return it != names().cend() ? *it : QStringLiteral("Key(") + QString::number(keyCode) + u')';
}

QString describe(qint64 keyCode, qint64 modifiers)
{
    // Cast directly, -1 would have every bit set and name all four modifiers.
    const quint64 held = modifiers < 0 ? 0 : quint64(modifiers);
    QStringList parts;
    // ⌃ is Meta, ⌘ Ctrl and ⌥ Alt here; in the order of Qt's own key texts.
    const std::pair<quint64, const char *> names[] = {{HotKeyManager::kControl, "Meta"},
                                                      {HotKeyManager::kCommand, "Ctrl"},
                                                      {HotKeyManager::kOption, "Alt"},
                                                      {HotKeyManager::kShift, "Shift"}};
    // For modifiers 0x120000 and key code 0, the bits 0x100000 and 0x20000 match, giving
    // "Ctrl+Shift+A".
    for (const auto &[flag, name] : names) {
        if (held & flag)
            parts.append(QString::fromLatin1(name));
    }
    // The loop's `name` is out of scope here, so this calls the function.
    parts.append(name(keyCode));
    return parts.join(u'+');
}

} // namespace orv::KeyCodeNames
