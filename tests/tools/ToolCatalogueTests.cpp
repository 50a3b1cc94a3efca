/*
 * Pins the tool catalogue, the JSON schemas made from it and the choice of tools offered to a
 * model. The tests reduce definitions to their names, in order, and compare them with fixed lists
 * or with the first name, last name and count. Selection starts from 33 tools: four cannot run on
 * Linux, which leaves 29, and a model without file access gets 22. A positive cap then keeps the
 * front of the list, so the catalogue's order decides what a capped model sees.
 */
#include "ai/ModelCapabilities.h"
#include "tools/OrvToolRegistry.h"
#include "tools/ToolsTestSupport.h"

#include <QJsonArray>

namespace orv::test {
namespace {

// Keeps order and duplicates, so callers can check positions as well as uniqueness.
QStringList names(const QList<OrvToolDefinition> &tools)
{
    QStringList out;
    for (const auto &t : tools)
        out.append(t.name);
    return out;
}

// A maxTools of zero or less sets no cap. The reasoning flags default to false, so the short calls
// describe a model that does not reason.
ModelCapabilities caps(bool toolCalling, bool fileAccess, int maxTools, bool reasoning = false,
                       bool reasoningWithTools = false)
{
    ModelCapabilities c;
    c.supportsToolCalling = toolCalling;
    c.supportsFileAccess = fileAccess;
    c.maxToolCount = maxTools;
    c.supportsReasoning = reasoning;
    c.supportsReasoningWithTools = reasoningWithTools;
    return c;
}

TEST(ToolCatalogue, HoldsThirtyThreeUniqueToolsEndingWithGitAndDocker)
{
    const QStringList all = names(OrvToolRegistry::allTools());
    ASSERT_EQ(all.size(), 33);
    // A set drops duplicates, so a size equal to the list's shows that each name occurs once.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 33);
    EXPECT_EQ(all.first(), s("get_system_info"));
    EXPECT_EQ(all.mid(30), (QStringList{s("manage_reminders"), s("git_info"), s("docker_info")}));
    // Parameters are declared as strings throughout, so a tool that needs a number or a boolean
    // has to parse it from text.
    for (const auto &tool : OrvToolRegistry::allTools())
        for (const auto &param : tool.parameters)
            EXPECT_EQ(param.type, s("string")) << tool.name.toStdString();
}

TEST(ToolCatalogue, SchemaHasRequiredListAlwaysAndEnumOnlyWhereDeclared)
{
    const auto &all = OrvToolRegistry::allTools();
    // The iterator is dereferenced without a check against end(), so this name, like
    // list_directory below, must stay in the catalogue.
    const auto battery = std::find_if(all.begin(), all.end(), [](auto &t) { return t.name == u"get_battery_status"; });
    const QJsonObject empty = battery->toOpenAISchema();
    EXPECT_EQ(empty.value(u"type").toString(), s("function"));
    const QJsonObject params = empty[u"function"][u"parameters"].toObject();
    EXPECT_TRUE(params.value(u"properties").toObject().isEmpty());
    // isArray() is checked separately because toArray() on a missing key would also give an empty
    // array.
    EXPECT_TRUE(params.value(u"required").isArray());
    EXPECT_TRUE(params.value(u"required").toArray().isEmpty());

    // list_directory shows both kinds of parameter: path has no enum key at all, while sort_by
    // lists its three values.
    const auto read = std::find_if(all.begin(), all.end(), [](auto &t) { return t.name == u"list_directory"; });
    const QJsonObject fn = read->toOpenAISchema()[u"function"].toObject();
    const QJsonObject props = fn[u"parameters"][u"properties"].toObject();
    EXPECT_FALSE(props[u"path"].toObject().contains(u"enum"));
    EXPECT_EQ(props[u"sort_by"][u"enum"].toArray(), (QJsonArray{s("name"), s("size"), s("date")}));
    EXPECT_EQ(fn[u"parameters"][u"required"].toArray(), QJsonArray());
}

// Rows with a count of zero leave first and last empty; the test returns before it reads them.
struct SelectionCase {
    std::string_view name;
    ModelCapabilities caps;
    int count;
    QString first;
    QString last;
};

class ToolSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ToolSelection, FollowsTheModelsCapabilities)
{
    const QStringList got = names(OrvToolRegistry::tools(GetParam().caps));
    ASSERT_EQ(got.size(), GetParam().count);
    // first() and last() must not be called on an empty list.
    if (got.isEmpty())
        return;
    EXPECT_EQ(got.first(), GetParam().first);
    EXPECT_EQ(got.last(), GetParam().last);
}

// A reasoning model that cannot combine reasoning with tools gets none, even though it supports
// tool calling. A cap of 12 ends at patch_open_editor, while -3 and 40 both leave the 29 as they
// are.
INSTANTIATE_TEST_SUITE_P(
    Registry, ToolSelection,
    ::testing::Values(SelectionCase{"no_tool_calling", caps(false, true, 0), 0, {}, {}},
                      SelectionCase{"reasoning_without_tools", caps(true, true, 0, true, false), 0, {}, {}},
                      SelectionCase{"reasoning_with_tools", caps(true, true, 0, true, true), 29, s("get_system_info"),
                                    s("docker_info")},
                      SelectionCase{"no_file_access_keeps_22", caps(true, false, 0), 22, s("get_system_info"),
                                    s("docker_info")},
                      SelectionCase{"twelve_with_files_ends_at_the_editor", caps(true, true, 12), 12,
                                    s("get_system_info"), s("patch_open_editor")},
                      SelectionCase{"negative_cap_is_no_cap", caps(true, true, -3), 29, s("get_system_info"),
                                    s("docker_info")},
                      SelectionCase{"cap_above_count", caps(true, true, 40), 29, s("get_system_info"),
                                    s("docker_info")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolSelection, TenWithoutFileAccessSkipTheFileTools)
{
    // Ten names come back, not fewer: a tool skipped for lack of file access does not use up a
    // place under the cap.
    EXPECT_EQ(names(OrvToolRegistry::tools(caps(true, false, 10))),
              (QStringList{s("get_system_info"), s("get_disk_usage"), s("get_process_list"), s("get_network_info"),
                           s("get_battery_status"), s("execute_command"), s("kill_process"), s("manage_packages"),
                           s("open_application"), s("open_url")}));
}

// Only the tools only macOS can run are left out; each of them still answers, saying why.
TEST(ToolSelection, ToolsWithoutALinuxCounterpartAreNeverOffered)
{
    // File access is on and there is no cap, so whatever is missing from this list was left out
    // for another reason.
    const QStringList offered = names(OrvToolRegistry::tools(caps(true, true, 0)));
    QStringList left;
    for (const auto &tool : OrvToolRegistry::allTools()) {
        if (!offered.contains(tool.name))
            left.append(tool.name);
    }
    EXPECT_EQ(left, (QStringList{s("read_emails"), s("send_message"), s("read_messages"), s("run_shortcut")}));
    for (const QString &name : left)
        EXPECT_FALSE(OrvToolRegistry::unavailableReason(name).isEmpty());
    // An empty reason is the answer for a tool that is not ruled out on this platform.
    EXPECT_TRUE(OrvToolRegistry::unavailableReason(s("calendar_events")).isEmpty());
}

TEST(ToolSelection, UnknownModelGetsNoSchemas)
{
    EXPECT_TRUE(OrvToolRegistry::openAITools(s("no-such-model")).isEmpty());
}

} // namespace
} // namespace orv::test
