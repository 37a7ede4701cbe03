/*
 * Compiles shader programs on demand and keeps them for reuse. A lookup by index fills its slot
 * through the same source search that custom sources use, so equal sources share one program,
 * owned by the list and only borrowed by the slots.
 */
#include "runtime/nr/render/ProgramTable.h"

#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/nr/render/ShaderSources.h"

namespace ostrel::nr {

namespace {

struct NamedProgram {
    const char* name;
    const char* fragmentSource;
};

// The order must follow the Named enum, whose values index this array; get() pairs the chosen
// entry with the one shared vertex shader.
const NamedProgram kNamedPrograms[ProgramTable::kNamedCount] = {
    {"texture", kTextureFragmentSource},     {"colorTransform", kColorTransformFragmentSource},
    {"blur", kBlurFragmentSource},           {"glow", kGlowFragmentSource},
    {"etc_alpha", kAlphaMaskFragmentSource}, {"colorTransform_etc_alpha", kColorTransformAlphaMaskFragmentSource},
    {"primitive", kPrimitiveFragmentSource},
};

} // namespace

const char* ProgramTable::nameOf(std::int32_t index)
{
    return index >= 0 && index < kNamedCount ? kNamedPrograms[index].name : "";
}

ProgramTable::ProgramTable(WebGLRenderingContext& webgl)
    : m_webgl(webgl)
{
}

ProgramTable::~ProgramTable()
{
    m_webgl.makeCurrent();
    // The slots borrow from m_programs, so they are emptied before the programs go.
    m_named.fill(nullptr);
    m_programs.clear();
}

ShaderProgram* ProgramTable::get(std::int32_t index)
{
    if (index < 0 || index >= kNamedCount)
        return nullptr;
    ShaderProgram*& slot = m_named[static_cast<std::size_t>(index)];
    if (!slot) {
        const NamedProgram& named = kNamedPrograms[index];
        slot = getOrCompile(named.name, kVertexShaderSource, named.fragmentSource);
    }
    return slot;
}

ShaderProgram* ProgramTable::getOrCompile(const std::string& name, const std::string& vertexSource,
                                          const std::string& fragmentSource)
{
    std::int32_t vertexHash = shaderSourceHash(vertexSource);
    std::int32_t fragmentHash = shaderSourceHash(fragmentSource);
    // The name is no part of the key: a second name for equal sources gets the first program.
    for (const std::unique_ptr<ShaderProgram>& program : m_programs) {
        if (program->sameSources(vertexHash, fragmentHash, vertexSource, fragmentSource))
            return program.get();
    }
    // Held by unique_ptr, so pointers handed out earlier stay valid when the vector reallocates.
    m_programs.push_back(ShaderProgram::compile(m_webgl, name, vertexSource, fragmentSource));
    return m_programs.back().get();
}

} // namespace ostrel::nr
