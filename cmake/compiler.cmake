# One compiler for every build: clang. Included before project(), so that a build folder configured
# with no compiler named (`cmake -S . -B out`, any build type) picks clang rather than the system's
# default GCC.
#
# GCC 12 and 13 miscompile coroutines that keep a temporary across a suspension: a braced
# temporary passed to a coroutine, a co_await inside a braced initializer, a capturing lambda inside
# a co_await expression are destroyed twice, and the terminal aborts on "Pay" or on a coffee with
# options. The code keeps clear of those shapes (tools/coroutine_check), but a fault no test can see
# in the other compiler is not worth the risk: configuring with such a GCC stops here.
if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(MORVANE_CLANGXX clang++)
  find_program(MORVANE_CLANG clang)
  if(MORVANE_CLANGXX AND MORVANE_CLANG)
    set(CMAKE_CXX_COMPILER ${MORVANE_CLANGXX})
    if(NOT CMAKE_C_COMPILER AND NOT DEFINED ENV{CC})
      set(CMAKE_C_COMPILER ${MORVANE_CLANG})
    endif()
  endif()
endif()

# Called after project(), once the compiler is known.
function(morvane_check_compiler)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
    message(FATAL_ERROR
      "GCC ${CMAKE_CXX_COMPILER_VERSION} miscompiles C++ coroutines that keep a temporary across "
      "a suspension (it destroys the temporary twice), and the terminal would crash on the "
      "selling path. Build with clang: install it (scripts/install-deps does), then configure a "
      "new build folder with CC and CXX unset, which picks clang, or with "
      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++.")
  endif()
endfunction()
