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

# lld, when installed: it links a test program several times faster than the system's default
# linker, and the links of the programs with their line tables were a tenth of a two-core build.
option(MORVANE_LLD "Link with lld when it is installed" ON)
find_program(MORVANE_LLD_PROGRAM ld.lld)
if(MORVANE_LLD AND MORVANE_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# Unity batches: a few sources compiled as one, so that each batch parses its headers and
# instantiates its templates once. Turn them off to check that every file includes what it uses (a
# batch hides a missing include).
option(MORVANE_UNITY "Compile the app, its tests, the fake server and the generated tables in unity batches" ON)

# Adds `sources` to `target` in batches of at most `size` sources of one folder and, beyond one
# source, at most MORVANE_UNITY_BATCH_BYTES of source text, so that a few long files do not make one
# batch the slowest unit of the build. A batch never spans two folders and is named after its
# folder, so that a file added to one folder rebuilds only that folder's batches. With
# MORVANE_UNITY_SPAN set to N, the folder is the one N levels below `root` (app/providers holds the
# files of all its subfolders): the app's folders share most of what they instantiate, and on two
# cores a cold build is bound by the sum of its batches, not the longest. A source's private helpers
# are seen by the sources after it in its batch; tools/unity_check/check_unity_batches.py (a test)
# finds the calls they could take. The batches are written here rather than by CMake's UNITY_BUILD,
# whose batches name each source by absolute path and so differ, for the compiler cache, from one
# clone to the next; ours name each source relative to `root`, a folder on the include path. Each
# source stays listed, as a header, so that editors still find it in the target.
set(MORVANE_UNITY_BATCH_BYTES 40000 CACHE STRING "Most source bytes in one unity batch")

function(morvane_unity_flush_batch)
  set(batch ${folder}/${slug}_${number}.cc)
  # Rewritten only when it changes, so that a new configure does not rebuild every batch.
  set(old "")
  if(EXISTS ${batch})
    file(READ ${batch} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${batch} "${text}")
  endif()
  list(APPEND batches ${batch})
  set(batches ${batches} PARENT_SCOPE)
endfunction()

function(morvane_unity_sources target root size)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(NOT MORVANE_UNITY OR count LESS 2)
    target_sources(${target} PRIVATE ${sources})
    return()
  endif()
  # Grouped by folder (a plain sort would put a subfolder's files between its parent's).
  set(keyed)
  foreach(source ${sources})
    get_filename_component(source_folder "${source}" DIRECTORY)
    list(APPEND keyed "${source_folder}|${source}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^|]*[|]" "" OUTPUT_VARIABLE sources)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batches)
  set(text "")
  set(files 0)
  set(bytes 0)
  set(slug "")
  set(number 0)
  foreach(source ${sources})
    # Generated sources do not exist yet at the first configure: they batch by count alone, so
    # that their batches are the same before and after a build.
    set(source_bytes 0)
    string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
    if(NOT in_build EQUAL 0)
      file(SIZE ${source} source_bytes)
    endif()
    file(RELATIVE_PATH relative ${root} ${source})
    get_filename_component(source_folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${source_folder}" source_slug)
    if(DEFINED MORVANE_UNITY_SPAN)
      # The batch's folder is the source's ancestor that many levels below `root`.
      string(REPLACE "/" ";" parts "${source_folder}")
      list(LENGTH parts depth)
      if(depth GREATER MORVANE_UNITY_SPAN)
        list(SUBLIST parts 0 ${MORVANE_UNITY_SPAN} parts)
        list(JOIN parts "/" source_folder)
        string(MAKE_C_IDENTIFIER "${source_folder}" source_slug)
      endif()
    endif()
    math(EXPR grown "${bytes} + ${source_bytes}")
    set(full OFF)
    if(files EQUAL size OR grown GREATER MORVANE_UNITY_BATCH_BYTES)
      set(full ON)
    endif()
    if(files GREATER 0 AND (full OR NOT source_slug STREQUAL slug))
      morvane_unity_flush_batch()
      if(source_slug STREQUAL slug)
        math(EXPR number "${number} + 1")
      else()
        set(number 0)
      endif()
      set(text "")
      set(files 0)
      set(bytes 0)
    endif()
    set(slug ${source_slug})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR files "${files} + 1")
    math(EXPR bytes "${bytes} + ${source_bytes}")
  endforeach()
  morvane_unity_flush_batch()
  # Batches left from an earlier, longer split would otherwise sit in the folder unused.
  file(GLOB stale ${folder}/*.cc)
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches} ${sources})
endfunction()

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

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Clang instantiates a precompiled header's templates when it builds it, once (GCC instead
  # repeats them in every file that uses the header, so this only pays with clang).
  # The UI tests' set holds them too: it takes about 2 s longer to build, once, and saves each of
  # the forty-odd UI test batches 0.5 to 3 s (the sale screens' tests 21.9 s without, 19.0 s with).
  foreach(set logic ui test ui_test)
    list(APPEND MORVANE_PCH_${set} <cmake/pch/json_instantiations.h>)
  endforeach()
  list(APPEND MORVANE_PCH_test <tests/support/pch_instantiations.h>)
  list(APPEND MORVANE_PCH_ui_test <tests/support/pch_instantiations.h>)
  # The compiler cache reuses a precompiled header and the objects built with it in another clone
  # only if the header is named on the command line as GCC's is (by -include, a path the cache
  # takes relative to the source tree) and if the header holds no time stamps and no references to
  # the clone that built it (its sources are embedded instead).
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH
    -Xclang -fmodules-embed-all-files -x c++-header -include <PCH_HEADER>)
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# Every compile goes through our launcher (see the script): a rebuilt precompiled header never
# reads its stale self, and dependency lists name this clone's files even when the cache served them.
list(PREPEND CMAKE_C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile_launcher.sh
  ${PROJECT_SOURCE_DIR})
list(PREPEND CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile_launcher.sh
  ${PROJECT_SOURCE_DIR})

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
