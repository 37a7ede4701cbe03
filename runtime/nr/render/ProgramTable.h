#pragma once

// Every program the renderer compiled, shared by source: the seven named
// programs are compiled on first use, a custom filter's program the first
// time a filter with those sources draws. Main thread.

#include "runtime/nr/render/ShaderProgram.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::nr {

class ProgramTable {
public:
    enum Named : std::int32_t {
        Texture = 0,
        ColorTransform = 1,
        Blur = 2,
        Glow = 3,
        EtcAlpha = 4,
        ColorTransformEtcAlpha = 5,
        Primitive = 6,
    };
    static constexpr std::int32_t kNamedCount = 7;
    // The name of a named program ("texture", "colorTransform", ...).
    static const char* nameOf(std::int32_t index);

    explicit ProgramTable(WebGLRenderingContext& webgl);
    // Deletes every program with the context current.
    ~ProgramTable();
    ProgramTable(const ProgramTable&) = delete;
    ProgramTable& operator=(const ProgramTable&) = delete;

    // Null for an index outside the seven.
    ShaderProgram* get(std::int32_t index);
    // An earlier program with the same two sources, else a new one.
    ShaderProgram* getOrCompile(const std::string& name, const std::string& vertexSource,
                                const std::string& fragmentSource);
    std::size_t size() const { return m_programs.size(); }

private:
    WebGLRenderingContext& m_webgl;
    std::vector<std::unique_ptr<ShaderProgram>> m_programs;
    std::array<ShaderProgram*, kNamedCount> m_named {};
};

} // namespace ostrel::nr
