// The explorer's keys of config.json with their defaults and the exact text a few values
// are stored as (see support/SettingPins.h).
#include "files/FilesSettings.h"

#include "support/SettingPins.h"

using namespace orv;
using namespace orv::test;

namespace {

using S = QString;

TEST(FilesSettings, EveryKeyKeepsItsDefaultAndStoredText)
{
    checkPins({
        pin(Settings::folderAutomationsEnabled, "folderAutomationsEnabled", false,
            {{true, S("true")}}),
        pin(Settings::recentDirectories, "recentDirectories", std::optional<QString>(),
            {{S("/a|/b"), S("/a|/b")}}, Announced::no),
    });
}

} // namespace
