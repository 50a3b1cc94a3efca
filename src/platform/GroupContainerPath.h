#pragma once
// Where the application-group folder lies, from the environment alone. Standard C++ only:
// the file-manager extension compiles this same file, so both sides resolve one folder.
#include <optional>
#include <string>

namespace orv::GroupContainerPath {

inline constexpr char kGroupIdentifier[] = "QZ4T7W2RDM.group.com.vorda.orvaneterm";
inline constexpr char kFinderStatusFile[] = "finder-status.json";
inline constexpr char kShareInboxFolder[] = "share-inbox";

// $XDG_DATA_HOME/<group> when XDG_DATA_HOME is absolute, else $HOME/.local/share/<group>;
// none when neither gives an absolute folder. Nothing is created or tested.
std::optional<std::string> resolve(const char *xdgDataHome, const char *home);
// The same over the process environment.
std::optional<std::string> current();

} // namespace orv::GroupContainerPath
