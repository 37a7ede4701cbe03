// The decoder's command list and the node types against the writer's: every command and
// node type the script side can write has the id the native side reads under the same name.

#include "runtime/nr/decode/DisplayCommands.h"
#include "runtime/nr/NodeTypes.h"
#include "tests/support/ScriptModuleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel::nr;

namespace {

const char* const kRequired = "{native: {}, global: {nativeRender: false}, glBatchEncoder: {}}";

} // namespace

TEST(DisplayCommandsTest, TheWriterNamesEveryCommandAsTheDecoderDoes)
{
    std::vector<std::string> lines;
    for (const display_commands::Command& command : display_commands::commands()) {
        // The two releases are decoded, but no script writes them.
        if (command.id != 140 && command.id != 142)
            lines.push_back(std::string(command.name) + "=" + std::to_string(command.id));
    }
    std::string script = ostrel::test::scriptModuleTable("native-display.js", kRequired, "commandIds");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script, ostrel::test::sortedLines(std::move(lines)));
}

TEST(DisplayCommandsTest, TheWriterNamesEveryNodeTypeAsNrNodeDoes)
{
    std::vector<std::string> lines;
    for (const NodeType& type : nodeTypes())
        lines.push_back(std::string(type.name) + "=" + std::to_string(type.type));
    std::string script = ostrel::test::scriptModuleTable("native-display.js", kRequired, "nodeTypes");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script, ostrel::test::sortedLines(std::move(lines)));
}

TEST(DisplayCommandsTest, EveryIdHasOneRowAndTheUnknownIdsNone)
{
    for (const display_commands::Command& command : display_commands::commands())
        EXPECT_EQ(display_commands::findCommand(command.id), &command) << command.name;
    for (std::int32_t unknown : {-1,  0,   1,   6,   100, 109, 113, 119, 123, 129, 130,    132,
                                 133, 138, 139, 141, 143, 147, 181, 900, 902, 905, 1 << 20})
        EXPECT_EQ(display_commands::findCommand(unknown), nullptr) << unknown;
}
