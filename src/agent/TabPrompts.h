#pragma once
// The prompts of the kinds of tab the agent has always spoken to: the block each adds to
// the planning header, its role (RoleTexts) and its user message, built from the
// blocks of PromptBuilder. An area puts its kind's prompt in its registration
// (TabKind::prompt); the prompt builders themselves know no kind. Pure; any thread.
#include "agent/TabKind.h"

namespace orv::TabPrompts {

// The shell's prompt: the terminal's header block and role, the plain user message
// (PromptBuilder::buildUserPrompt). Also what a kind without a prompt of its own gets.
TabPrompt shell();
// Files in a folder: the explorer's.
TabPrompt files();
// A folder's disk usage: the files' header block, the disk analyzer's role.
TabPrompt diskAnalyzer();
// Panes side by side: the focused pane's terminal lines.
TabPrompt mosaic();
TabPrompt git();
TabPrompt whatsApp();
TabPrompt textEditor();

} // namespace orv::TabPrompts
