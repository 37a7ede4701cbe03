# ostrel_library(NAME DIRS dir... DEPS target...)
# One static library per folder; sources are the .cpp/.c files of the given folders,
# so a new file in a folder needs no CMake edit.
function(ostrel_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A folder whose first sources have not arrived yet still names its library.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ostrel_test_environment(VAR): the environment every test runs in, as a list of NAME=VALUE.
function(ostrel_test_environment var)
  # The leak check does not follow the dynamic TLS of dlopen'ed modules (intercept_tls_get_addr=0):
  # the tracer that stops the threads faults on a stale slot the GL and font libraries leave in
  # the main thread's table, failing a run whose tests passed. An abort (a failed check, a
  # terminate, a library giving up) prints its stack (handle_abort=1): an abort seen once under
  # load, with nothing but "Aborted", could not be traced.
  set(environment ALSOFT_DRIVERS=null EGL_PLATFORM=surfaceless
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:intercept_tls_get_addr=0:handle_abort=1
    LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
    UBSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/ubsan.supp:print_stacktrace=1
    TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1
    OSTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR})
  if(OSTREL_TSAN)
    # JavaScriptCore stops a mutator thread with a signal to scan its stack. ThreadSanitizer holds
    # an asynchronous signal back until the thread passes an interceptor it does not ignore, and
    # it ignores those JavaScriptCore calls (called_from_lib in tests/tsan.supp). The concurrent
    # collector hands a collection to its own thread while the main thread runs on; when the main
    # thread then called the engine again it waited inside the engine for that collection, whose
    # stack scan waited for the signal to land: both waited for good. Without the concurrent
    # collector the main thread conducts each collection itself and scans its own stack, with no
    # signal. Only the collector's schedule changes; our threads and their locking do not.
    #
    # The watchdog stops a long script through the engine's traps, which by default interrupt the
    # main thread with a signal from a sender thread that waits until the signal landed. Held
    # back the same way, it never lands, and at the engine's teardown the sender waited for good
    # while the main thread waited for the sender. Polling traps have the script check a flag at
    # its loop heads instead: the watchdog, and what it stops, behave the same without a signal.
    list(APPEND environment JSC_useConcurrentGC=false JSC_usePollingTraps=true)
  endif()
  set(${var} ${environment} PARENT_SCOPE)
endfunction()

# GoogleTest's and GoogleMock's headers cost more to compile than most test files themselves
# (seconds a file): parsed once, into a precompiled header every test target shares.
function(ostrel_test_precompiled_headers target)
  target_precompile_headers(${target} PRIVATE <gmock/gmock.h> <gtest/gtest.h> <functional> <map> <memory> <string>
                                              <vector>)
endfunction()

# Test code is built without optimisation and with line tables only, whatever the build type:
# the code under test is in the libraries, built as shipped, and the test files, heavy with
# GoogleTest's templates, compile in well under half the time. The flags must be the same on
# every test target, as they share one precompiled header.
function(ostrel_test_code_options target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
endfunction()

# ostrel_test(NAME DIRS dir... DEPS target... [TSAN_TESTS gtest-filter] [LONG_TESTS gtest-filter])
# One test binary per library; every .cpp under the given folders is a test source.
# TSAN_TESTS names (gtest filter syntax, e.g. "AsyncTaskSystem*:Foo*") the tests that get
# the CTest label "tsan", the set `scripts/test.sh --tsan` runs under ThreadSanitizer.
# LONG_TESTS names the tests bounded by a long piece of work (a page played for thousands of
# frames): their groups wait an hour before CTest calls them hung, not the run's --timeout, so a
# loaded machine slows them without failing them.
function(ostrel_test name)
  cmake_parse_arguments(ARG "" "TSAN_TESTS;LONG_TESTS" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ostrel_test_support GTest::gmock GTest::gtest_main)
  # The precompiled header of the test support library serves every test binary (they all link it).
  get_target_property(support_type ostrel_test_support TYPE)
  if(support_type STREQUAL "STATIC_LIBRARY")
    target_precompile_headers(${name} REUSE_FROM ostrel_test_support)
  else()
    ostrel_test_precompiled_headers(${name})
  endif()
  ostrel_test_code_options(${name})
  # Test files are compiled eight to a unit: they share one parse of GoogleTest, the runtime's
  # headers and the templates both instantiate, which is most of a test file's cost. Names at a
  # test file's top level must therefore differ from those of the other files of its binary.
  # GCC's warning about test classes deriving from a fixture in an unnamed namespace is meant
  # for headers, and every test file is an included file in a unit.
  if(OSTREL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    # Which files share a unit follows the order the files are found in, so one file added
    # shifts them all, and a clash would first show in the build of files nobody touched. Every
    # pair of the binary's test files is compared before any of them compiles, and a clash fails
    # the build naming both files. The sources are read when the build runs: the files other
    # folders add to the binary count too.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(names_stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_names.stamp)
    set(test_sources "$<FILTER:$<TARGET_PROPERTY:${name},SOURCES>,INCLUDE,\\.cpp$>")
    add_custom_command(OUTPUT ${names_stamp}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-test-names.py --root ${PROJECT_SOURCE_DIR}
              --binary ${name} ${test_sources}
      COMMAND ${CMAKE_COMMAND} -E touch ${names_stamp}
      DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-test-names.py ${test_sources}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      COMMENT "Checking that the test files of ${name} define no top-level name twice"
      COMMAND_EXPAND_LISTS VERBATIM)
    add_custom_target(${name}_names DEPENDS ${names_stamp})
    add_dependencies(${name} ${name}_names)
  endif()
  # One CTest entry per group of a suite's tests (cmake/GTestGroups.cmake), written when the
  # binary is linked; each runs in the test environment.
  ostrel_test_environment(environment)
  string(REPLACE ";" "|" environment "${environment}")
  set(groups_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D BINARY=$<TARGET_FILE:${name}> -D OUTPUT=${groups_file}
            -D ENVIRONMENT=${environment} -D TSAN_FILTER=${ARG_TSAN_TESTS} -D LONG_FILTER=${ARG_LONG_TESTS}
            -P ${PROJECT_SOURCE_DIR}/cmake/GTestGroups.cmake
    BYPRODUCTS ${groups_file}
    VERBATIM)
  # Until the binary is built, CTest shows one failing entry that says so.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${groups_file}\")\n  include(\"${groups_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# ostrel_program_allocator(TARGET): the program allocates with mimalloc instead of the C library's
# malloc. A game frees nearly all it makes, frame after frame, much of it (decoded pictures) on
# worker threads and in large blocks between small ones that live on; glibc keeps most of that
# freed memory (a page showing a new 512 x 512 picture a frame: 685 MiB resident, 284 MiB with one
# malloc arena, 207 MiB with mimalloc; a page dropping a 512 x 512 canvas a frame grew 70 MiB over
# 6,000 frames with one arena and stayed flat with mimalloc), and trimming it costs the main thread
# tens of milliseconds a time. Freed memory stays with the program a quarter of a second before
# it goes back to the system (ProgramAllocator.cpp), so that what a collection frees in a bunch
# serves the next frames. A sanitized build keeps the sanitizer's own allocator.
function(ostrel_program_allocator target)
  if(NOT OSTREL_SANITIZE AND NOT OSTREL_TSAN)
    target_link_libraries(${target} PRIVATE mimalloc)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ProgramAllocator.cpp)
  endif()
endfunction()
