#pragma once
// The folder automations of one application state: the rule store over the state's
// settings folder and the centre, made at first use and living as long as the state;
// their suggestions go to the state's inbox. GUI thread.
namespace orv {

class AppState;
class FolderAutomationCenter;

FolderAutomationCenter &folderAutomations(AppState &state);

} // namespace orv
