# Warnings for the project's own code only; third-party headers come in as system includes.
add_library(orvell_warnings INTERFACE)
# GCC 12's -Wrestrict reports false positives inside libstdc++'s string code at -O2 and above
# (GCC bug 105329), which would fail optimised builds of correct code.
target_compile_options(orvell_warnings INTERFACE -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# orvell_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library of the project; headers are included as "folder/File.h" from src/.
function(orvell_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE orvell_warnings ${ARG_PRIVATE_DEPS})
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
