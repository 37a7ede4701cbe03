// The decoder's command list against the encoder's: every command the script side can
// write has the id the native side decodes under the same name, section by section.

#include "runtime/graphics/batch/GLBatchCommands.h"
#include "tests/support/ScriptModuleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

// The rows with ids in [first, last] as sorted "name=id" lines.
std::string nativeSection(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::string> lines;
    for (const glbatch::Command& command : glbatch::commands()) {
        if (command.id >= first && command.id <= last)
            lines.push_back(std::string(command.name) + "=" + std::to_string(command.id));
    }
    return test::sortedLines(std::move(lines));
}

} // namespace

TEST(GLBatchCommandsTest, TheEncoderNamesEveryCommandAsTheDecoderDoes)
{
    const std::string required = "{native: {nativeGLBatch: false}, global: {console: {}}}";
    const struct {
        const char* section;
        std::uint32_t first;
        std::uint32_t last;
    } sections[] = {{"webgl", 1, 98}, {"canvas2d", 3001, 3042}, {"control", 4001, 4005}};
    for (const auto& section : sections) {
        SCOPED_TRACE(section.section);
        std::string script = test::scriptModuleTable("glBatchEncoder.js", required,
                                                     std::string("commandIds.") + section.section);
        ASSERT_FALSE(script.empty());
        EXPECT_EQ(script, nativeSection(section.first, section.last));
    }
}

TEST(GLBatchCommandsTest, EveryIdHasOneRowAndTheUndefinedIdsNone)
{
    std::vector<std::uint32_t> ids;
    for (const glbatch::Command& command : glbatch::commands()) {
        ids.push_back(command.id);
        EXPECT_EQ(glbatch::findCommand(command.id), &command) << command.name;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id with two rows";
    for (std::uint32_t undefinedId : {0u, 37u, 38u, 99u, 3000u, 3008u, 3040u, 3043u, 4000u, 4006u})
        EXPECT_EQ(glbatch::findCommand(undefinedId), nullptr) << undefinedId;
}
