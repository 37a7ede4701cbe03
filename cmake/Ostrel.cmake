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
  # the main thread's table, failing a run whose tests passed.
  set(environment ALSOFT_DRIVERS=null EGL_PLATFORM=surfaceless
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:intercept_tls_get_addr=0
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
    list(APPEND environment JSC_useConcurrentGC=false)
  endif()
  set(${var} ${environment} PARENT_SCOPE)
endfunction()

# ostrel_test(NAME DIRS dir... DEPS target... [TSAN_TESTS gtest-filter])
# One test binary per library; every .cpp under the given folders is a test source.
# TSAN_TESTS names (gtest filter syntax, e.g. "AsyncTaskSystem*:Foo*") the tests that get
# the CTest label "tsan", the set `scripts/test.sh --tsan` runs under ThreadSanitizer.
function(ostrel_test name)
  cmake_parse_arguments(ARG "" "TSAN_TESTS" "DIRS;DEPS" ${ARGN})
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
  # GoogleTest's and GoogleMock's headers cost more to compile than most test files themselves
  # (seconds a file under the sanitizers): each test binary parses them once.
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h> <functional> <map> <memory> <string>
                                            <vector>)
  # gtest_discover_tests splits a list-valued ENVIRONMENT property into separate
  # arguments, so the test environment is set by running each test under `cmake -E env`.
  ostrel_test_environment(environment)
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${environment})
  if(NOT ARG_TSAN_TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # Two discoveries over one binary, so each test is registered once: the rest unlabelled,
  # the named ones labelled.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_TSAN_TESTS}"
    TEST_LIST ${name}_UNLABELLED)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_TSAN_TESTS}"
    TEST_LIST ${name}_TSAN PROPERTIES LABELS tsan)
endfunction()
