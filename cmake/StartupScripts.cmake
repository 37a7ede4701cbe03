# The start-up scripts are built into the program as one zlib-compressed block:
# scripts/bundle-startup-scripts.js joins the sources of resources/scripts (in the
# block's fixed order), takes xmldom in from node_modules, compresses the text and
# writes a C++ source that `target` compiles. The page layer is VodAder.list and
# the mini-game layer DIRove.list: the files each names, joined in its order; the
# tool's depfile names each of them, so editing a listed file or a list rebuilds
# the block.
find_program(OSTREL_NODE NAMES node nodejs REQUIRED)

function(ostrel_startup_scripts target)
  set(dir ${PROJECT_SOURCE_DIR}/resources/scripts)
  # Block order: OXMLParser.js, DIRove.ro, VodAder.js.
  set(sources ${dir}/OXMLParser.js ${dir}/DIRove.list ${dir}/VodAder.list)
  set(tool ${PROJECT_SOURCE_DIR}/scripts/bundle-startup-scripts.js)
  set(out ${PROJECT_BINARY_DIR}/generated/BuiltinScriptBlock.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${OSTREL_NODE} ${tool} --node-modules ${PROJECT_SOURCE_DIR}/node_modules --out ${out}
            --depfile ${out}.d ${sources}
    DEPENDS ${sources} ${tool} ${PROJECT_SOURCE_DIR}/package-lock.json
    DEPFILE ${out}.d
    COMMENT "Bundling the start-up scripts"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
