#pragma once
// The role text that follows the shared header in the system message of a plan or
// tool-calling request: which agent the model is, what the tab shows it, which native
// actions it has and how its JSON answer looks. One text per kind of tab that has a role
// of its own (TabPrompts joins them to the kinds); the others take the terminal's. Every
// text begins with a blank line. Pure; any thread.
#include "models/TabMode.h"

#include <QString>

namespace orv {

struct PromptEnvironment;
struct PromptPlatform;

namespace RoleTexts {

// The role of the tab's kind (the environment's tab kinds).
QString roleText(TabMode tabMode, const PromptEnvironment &environment);

QString terminal(const PromptPlatform &platform);
QString fileExplorer(const PromptPlatform &platform);
QString mosaic();
QString git();
QString diskAnalyzer();
QString whatsApp();
QString textEditor();

} // namespace RoleTexts

} // namespace orv
