// The renderer's programs on Mesa: the seven named ones link, a broken one is
// logged and still used, and identical sources share one program.

#include "runtime/nr/render/ShaderSources.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/render/RendererFixture.h"

#include <algorithm>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

using ProgramTableTest = RendererFixture;

bool hasUniform(ShaderProgram& program, const std::string& name)
{
    return std::any_of(program.uniforms().begin(), program.uniforms().end(),
                       [&](const ShaderUniform& u) { return u.name == name; });
}

} // namespace

TEST_F(ProgramTableTest, TheSevenNamedProgramsLinkWithTheirUniforms)
{
    LogCapture log;
    // The rows stand in index order, because row k is checked against nameOf(k) and get(k). The
    // second field is a uniform that the linked program must list.
    struct Row {
        const char* name;
        const char* uniform;
    } rows[] = {
        {"texture", "uSampler"},          {"colorTransform", "colorAdd"},     {"blur", "blur"},
        {"glow", "hideObject"},           {"etc_alpha", "uSamplerAlphaMask"}, {"colorTransform_etc_alpha", "matrix"},
        {"primitive", "projectionVector"}};
    ProgramTable& table = *renderer->programs();
    for (std::int32_t k = 0; k < ProgramTable::kNamedCount; ++k) {
        SCOPED_TRACE(rows[k].name);
        EXPECT_STREQ(ProgramTable::nameOf(k), rows[k].name);
        ShaderProgram* program = table.get(k);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->linked());
        EXPECT_EQ(table.get(k), program) << "compiled once";
        EXPECT_TRUE(hasUniform(*program, rows[k].uniform));
        EXPECT_TRUE(hasUniform(*program, "projectionVector"));
        EXPECT_GE(program->attributes().size(), 2u);
    }
    EXPECT_EQ(table.size(), 7u) << "the seven share nothing but their vertex shader";
    EXPECT_EQ(table.get(7), nullptr);
    EXPECT_FALSE(log.contains("ERROR::SHADER"));
}

TEST_F(ProgramTableTest, SourcesAreHashedByteByByte)
{
    // The hash starts at 0 and becomes hash * 131 + byte for each byte. "ab" gives 0 * 131 + 97 =
    // 97, then 97 * 131 + 98 = 12805; the empty text leaves 0.
    EXPECT_EQ(shaderSourceHash(""), 0);
    EXPECT_EQ(shaderSourceHash("ab"), 97 * 131 + 98);
    // Long texts wrap as int32 without trapping.
    std::string longText(5000, 'z');
    EXPECT_EQ(shaderSourceHash(longText), shaderSourceHash(std::string(5000, 'z')));
    EXPECT_NE(shaderSourceHash(longText), shaderSourceHash(longText + " "));
}

TEST_F(ProgramTableTest, ABrokenFragmentShaderIsLoggedAsVertexAndItsProgramIsStillUsed)
{
    LogCapture log;
    FilterData* broken = filter(4, "", {});
    // The vertex source is the one the good filters use and oops is undeclared in the fragment
    // source, so both logged errors come from the fragment shader.
    broken->setSources(kVertexShaderSource, "precision mediump float; void main(void) { gl_FragColor = oops; }");
    std::int32_t image = solid(255, 0, 0, 255);
    std::size_t before = renderer->programs()->size();
    begin();
    ASSERT_TRUE(quad(0, 0, 4, 4));
    commands().drawTextureFiltered(image, broken->id(), 0, 2);
    end();
    EXPECT_TRUE(log.contains("ERROR::SHADER::VERTEX::COMPILATION_FAILED: msg: "));
    EXPECT_TRUE(log.contains("ERROR::SHADER(custom)::PROGRAM::LINKING_FAILED::"));
    // A program that failed to link takes an entry in the table like a good one, so the count
    // grows by one here too.
    ASSERT_EQ(renderer->programs()->size(), before + 1);
    ShaderProgram* program = renderer->currentProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->linked());
    EXPECT_EQ(program->fragmentSource(), broken->fragmentSource()) << "the failed program is the one in use";
}

TEST_F(ProgramTableTest, CustomFiltersWithTheSameSourcesShareOneProgram)
{
    const char* fragment = "precision mediump float; uniform vec4 tint; void main(void) { gl_FragColor = tint; }";
    // The first number is the count of values for the uniform and the rest are the values: 4, then
    // (0, 0, 1, 1), opaque blue. The second filter gets (0, 1, 0, 1), opaque green.
    FilterData* first = filter(4, "tint ", {4, 0, 0, 1, 1});
    FilterData* second = filter(4, "tint ", {4, 0, 1, 0, 1});
    first->setSources(kVertexShaderSource, fragment);
    second->setSources(kVertexShaderSource, fragment);
    std::int32_t image = solid(255, 255, 255, 255);
    std::size_t before = renderer->programs()->size();
    begin();
    ASSERT_TRUE(quad(0, 0, 10, 10));
    commands().drawTextureFiltered(image, first->id(), 0, 2);
    ASSERT_TRUE(quad(10, 0, 10, 10));
    commands().drawTextureFiltered(image, second->id(), 0, 2);
    end();
    EXPECT_EQ(renderer->programs()->size(), before + 1);
    // readPixel counts rows from the bottom, so row 35 of 40 is row 39 - 35 = 4 from the top,
    // inside the quads at y 0 to 10. Column 5 falls in the first quad and column 15 in the second.
    EXPECT_TRUE(pixelNear(readPixel(5, 35), {0, 0, 255, 255})) << "each draw still gets its own values";
    EXPECT_TRUE(pixelNear(readPixel(15, 35), {0, 255, 0, 255}));
    // Asking under another name still returns the program in use: the lookup goes by the two
    // sources, not by the name.
    EXPECT_EQ(renderer->programs()->getOrCompile("other", kVertexShaderSource, fragment), renderer->currentProgram());
}

TEST_F(ProgramTableTest, AUniformTheFilterLacksIsLoggedAndShortValuesAreNotUploaded)
{
    LogCapture log;
    const char* fragment = "precision mediump float; uniform vec4 tint; uniform vec4 extra;"
                           "void main(void) { gl_FragColor = tint + extra; }";
    // Two values are less than one vec4: the uniform keeps its value (zero) instead of GL reading past them.
    FilterData* custom = filter(4, "tint ", {2, 1, 1});
    custom->setSources(kVertexShaderSource, fragment);
    std::int32_t image = solid(255, 255, 255, 255);
    begin();
    ASSERT_TRUE(quad(0, 0, 10, 10));
    commands().drawTextureFiltered(image, custom->id(), 0, 2);
    end();
    // extra is missing from the filter's names and is reported. tint is named but has too few
    // values, which is a different case and must not be reported as undefined.
    EXPECT_TRUE(log.contains("filter custom: uniform not defined: extra"));
    EXPECT_FALSE(log.contains("uniform not defined: tint"));
    EXPECT_TRUE(pixelNear(readPixel(5, 35), {0, 0, 0, 0}));
}

// A colour filter without colorAdd is drawn every frame: the missing uniform is said once.
TEST_F(ProgramTableTest, AMissingUniformIsLoggedOnceNotEveryFrame)
{
    LogCapture log;
    // The 16 values after the count are an identity matrix, which leaves red as red. colorAdd is
    // not among the names, so it is the uniform the log has to mention.
    FilterData* colour = filter(1, "matrix ", {16, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    std::int32_t image = solid(255, 0, 0, 255);
    for (int frame = 0; frame < 3; ++frame) {
        begin();
        ASSERT_TRUE(quad(0, 0, 10, 10));
        commands().drawTextureFiltered(image, colour->id(), 0, 2);
        end();
    }
    // The matching lines of the three frames are counted, since a plain contains check would also
    // accept one message per frame.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& line) {
                                return line.find("uniform not defined: colorAdd") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(pixelNear(readPixel(5, 35), {255, 0, 0, 255})) << "the filter still draws";
}
