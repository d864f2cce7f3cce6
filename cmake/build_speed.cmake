# What keeps a build from a fresh clone short on a two-core machine: a build type for tests, a
# compiler cache that every clone of the repository shares, and precompiled headers for the large
# libraries that nearly every file includes and that change only with the system's packages.

# The Test build type's flags are set before project() (see CMakeLists.txt). Benchmarks build in
# their own tree with RelWithDebInfo (`make bench`).
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Test CACHE STRING "Test, Debug, Release or RelWithDebInfo" FORCE)
endif()

# ccache, when installed. Paths under the source tree are hashed relative to the build folder and
# the working folder is left out, so a clone in another folder (CI's, a second checkout) reuses the
# objects of the developer's own builds. The cache must not trust the precompiled headers' own
# checks of time stamps and macros (see ccache's "Precompiled headers").
option(MORVANE_CCACHE "Compile through ccache when it is installed" ON)
find_program(MORVANE_CCACHE_PROGRAM ccache)
if(MORVANE_CCACHE AND MORVANE_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${MORVANE_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Unity batches: a few sources compiled as one, so that each batch parses its headers and
# instantiates its templates once. Targets opt in with UNITY_BUILD ON.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 4)

# Precompiled headers, in four sets that build on each other. Each set is compiled once, by the
# first target that asks for it, and reused by every later target of the same set (a reusing
# target must compile with the same macros and options, which all targets of a set do).
set(MORVANE_PCH_logic
  <algorithm> <chrono> <coroutine> <cstdint> <exception> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <unordered_map>
  <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <glib.h> <gio/gio.h>)
set(MORVANE_PCH_test ${MORVANE_PCH_logic} <gtest/gtest.h> <gmock/gmock.h>)
set(MORVANE_PCH_ui ${MORVANE_PCH_logic} <gtkmm.h>)
set(MORVANE_PCH_ui_test ${MORVANE_PCH_ui} <gtest/gtest.h> <gmock/gmock.h>)

# A header that cannot be used is compiled from source again, slowly but silently: say so.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)

function(morvane_precompile target set)
  # A precompiled header is used only with the code model it was built with. The sets are built by
  # libraries (-fPIC); programs, which would default to -fPIE, compile the same way.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  get_property(owner GLOBAL PROPERTY MORVANE_PCH_OWNER_${set})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${MORVANE_PCH_${set}})
    set_property(GLOBAL PROPERTY MORVANE_PCH_OWNER_${set} ${target})
  endif()
endfunction()
