# Warnings for the project's own code only; third-party headers come in as system includes.
add_library(orvell_warnings INTERFACE)
# GCC 12's -Wrestrict reports false positives inside libstdc++'s string code at -O2 and above
# (GCC bug 105329), which would fail optimised builds of correct code.
target_compile_options(orvell_warnings INTERFACE -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Precompiled headers. Parsing the standard library, and GoogleTest in tests, is a large share of
# compiling most files, so every library reuses one precompiled set of standard headers and every
# test one with GoogleTest besides. GCC takes a precompiled header only when the flags for
# position-independent code and for optimisation match its own, hence one set per kind of target;
# tests are compiled with -fPIC, as Qt asks of the code that uses it, so that those with Qt and
# those without share one. Macros must match too: every file is compiled with -pthread, which some
# system libraries (libsecret, libpulse) ask for, as the code is threaded throughout anyway. A target
# with flags of its own sets DISABLE_PRECOMPILE_HEADERS (-Winvalid-pch makes a mismatch an error).
# JSON and Qt headers are left out: loading them costs the many files that do not use them more
# than it saves the few that do.
option(ORVELL_PRECOMPILE_HEADERS "Reuse precompiled standard and GoogleTest headers" ON)
set(ORVELL_PRECOMPILED_STANDARD_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <deque>
  <exception> <filesystem> <functional> <future> <map> <memory> <mutex> <optional> <set>
  <source_location> <sstream> <stdexcept> <string> <string_view> <thread> <tuple> <type_traits>
  <typeindex> <unordered_map> <unordered_set> <utility> <variant> <vector>)

if(ORVELL_PRECOMPILE_HEADERS)
  add_compile_options(-pthread)
  add_library(orvell_precompiled_library STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
  target_precompile_headers(orvell_precompiled_library PRIVATE ${ORVELL_PRECOMPILED_STANDARD_HEADERS})
  # ccache caches files built with a precompiled header only when it sees the header's use in the
  # preprocessed text.
  target_compile_options(orvell_precompiled_library PRIVATE -fpch-preprocess)
  if(ORVELL_BUILD_TESTS)
    add_executable(orvell_precompiled_test ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
    target_link_libraries(orvell_precompiled_test PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(orvell_precompiled_test PRIVATE ${ORVELL_PRECOMPILED_STANDARD_HEADERS}
      <gmock/gmock.h> <gtest/gtest.h>)
    target_compile_options(orvell_precompiled_test PRIVATE -fpch-preprocess -fPIC)
  endif()
endif()

# orvell_reuse_precompiled_headers(TARGET KIND): KIND is library or test.
function(orvell_reuse_precompiled_headers target kind)
  if(ORVELL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM orvell_precompiled_${kind})
    target_compile_options(${target} PRIVATE -fpch-preprocess $<$<STREQUAL:${kind},test>:-fPIC>)
  endif()
endfunction()

# orvell_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of the project; headers are included as "folder/File.h" from src/.
function(orvell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE orvell_warnings ${ARG_PRIVATE_DEPS})
  orvell_reuse_precompiled_headers(${name} library)
endfunction()

# orvell_beside_application(TARGET)
# Builds a helper program into the folder of `orvell`, where the application and
# scripts/register-url-scheme look for it.
function(orvell_beside_application target)
  get_target_property(orvellOutputDirectory orvell RUNTIME_OUTPUT_DIRECTORY)
  if(NOT orvellOutputDirectory)
    get_target_property(orvellOutputDirectory orvell BINARY_DIR)
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${orvellOutputDirectory}")
endfunction()

# orvell_test(NAME SOURCES ... DEPS ... LABELS ... [ENVIRONMENT ...] [WRAPPER command ...])
# One GoogleTest executable per module. Every test runs with its own temporary XDG folders
# (set up by the shared test main) and with Qt offscreen. WRAPPER runs the whole executable
# under another program, e.g. dbus-run-session.
function(orvell_test name)
  if(NOT ORVELL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvell_warnings platform_testing ${ARG_DEPS})
  orvell_reuse_precompiled_headers(${name} test)
  set(environment QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  if(ARG_WRAPPER)
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}")
  else()
    # The properties pass through four list expansions on their way to the discovered tests
    # (CMake 3.25's GoogleTest module); without this escaping a second label or variable would
    # be split off as a property of its own and lost.
    string(REPLACE ";" "\\\\\\\\\\\\\\;" labels "${ARG_LABELS}")
    string(REPLACE ";" "\\\\\\\\\\\\\\;" environment "${environment}")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
  endif()
endfunction()

# orvell_benchmark(NAME SOURCES ... DEPS ...)
function(orvell_benchmark name)
  if(NOT ORVELL_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE orvell_warnings ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
