#pragma once
// The palette's rows of each source, in the source's order and with its caps; pure.
#include "models/CommandPaletteItem.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

struct OrvWorkspace;
struct CodeSymbol;
struct PaletteRoutine;
struct PaletteSkill;
struct PaletteSnippet;
struct TerminalBlock;
struct TerminalTab;

namespace CommandPaletteCandidates {

constexpr int kMaxSnippets = 60;
constexpr int kMaxBlocks = 60;
// History commands are taken entry by entry until more than this many were seen.
constexpr int kHistoryCommands = 120;
constexpr int kMaxSymbols = 8;
constexpr int kMaxResults = 30;

// The sixteen fixed application actions.
const QList<CommandPaletteItem> &actions();

CommandPaletteItem tab(const TerminalTab &tab);
QList<CommandPaletteItem> tabs(const QList<TerminalTab> &tabs);
QList<CommandPaletteItem> workspaces(const QList<OrvWorkspace> &workspaces);
QList<CommandPaletteItem> routines(const QList<PaletteRoutine> &routines);
QList<CommandPaletteItem> snippets(const QList<PaletteSnippet> &snippets);
// `blocks` oldest first, as recorded; the newest 60, newest first.
QList<CommandPaletteItem> blocks(const QList<TerminalBlock> &blocks);
QList<CommandPaletteItem> skills(const QList<PaletteSkill> &skills);
// Entries oldest first; each distinct command once, newest first.
QList<CommandPaletteItem> history(const QList<QStringList> &entryCommands);
CommandPaletteItem symbol(const CodeSymbol &symbol);

// "rodando", "sem veredito", "exit 127", "ok".
QString blockStatus(const TerminalBlock &block);

} // namespace CommandPaletteCandidates

} // namespace orv
