#pragma once
// The role text that follows the shared header in the system message of a plan or
// tool-calling request: which agent the model is, what the tab shows it, which native
// actions it has and how its JSON answer looks. One text per kind of tab; the settings,
// cockpit, timeline and remote-repository tabs take the terminal's. Every text begins
// with a blank line. Pure; any thread.
#include "models/TabMode.h"

#include <QString>

namespace orv {

struct PromptPlatform;

namespace RoleTexts {

QString roleText(TabMode tabMode, const PromptPlatform &platform);

QString terminal(const PromptPlatform &platform);
QString fileExplorer(const PromptPlatform &platform);
QString mosaic();
QString git();
QString diskAnalyzer();
QString whatsApp();
QString textEditor();

} // namespace RoleTexts

} // namespace orv
