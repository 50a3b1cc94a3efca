#pragma once
// What the file manager's "OrvaneTerm" submenu offers and what each entry does: open the
// application on an item through an "orvaneterm://" address, or copy the items' paths.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::finder {

enum class MenuAction { openTerminal, openExplorer, openGit, openEditor, askAgent, copyPath };

// Where the menu was asked for.
enum class MenuKind { selectedItems, folderBackground };

struct MenuTarget {
    std::string path;
    bool isDirectory = false; // an item whose kind cannot be read counts as a file
};

namespace MenuActions {
std::string_view rawName(MenuAction action);
std::string_view title(MenuAction action);
std::string_view iconName(MenuAction action);
std::vector<MenuAction> forKind(MenuKind kind);
// "Branch: <name>", or none for no branch or an empty one.
std::optional<std::string> branchLine(const std::optional<std::string> &branch);
// The address for the first target, or none (copyPath, no target).
std::optional<std::string> url(MenuAction action, const MenuTarget &target);
// The targets' paths, one a line, no line feed after the last.
std::string copiedText(const std::vector<MenuTarget> &targets);
// Percent-encoding of a query name or value: everything but A-Z a-z 0-9 - . _ ~.
std::string encodeQueryComponent(std::string_view text);
} // namespace MenuActions

} // namespace orv::finder
