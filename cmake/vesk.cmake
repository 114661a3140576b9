# One library per source folder. Every *.cpp of the folder is part of the library except
# *_test.cpp (its one GoogleTest binary, built when BUILD_TESTING is on, with the shared helpers
# of tests/test_support/) and *_fuzz.cpp / *_bench.cpp (built elsewhere).
# Globbing keeps folders free of per-file CMake edits; CONFIGURE_DEPENDS picks up new files.
#
# RECURSE takes the subfolders too, except those named after EXCLUDE (folders with a library of
# their own). An APART library is linked only by the programs that name it, not by every tool and
# fuzz target.
#
#   vesk_folder(<target> [RECURSE] [APART] [EXCLUDE <subfolders>...] [DEPS <targets/libs>...]
#               [TEST_DEPS <targets/libs>...])
# Test code is built for a quick build rather than speed: the sanitizer build compiles well over
# a hundred GoogleTest files, whose expanded assertions cost far more to optimise than to run and
# whose headers cost more to parse than the test itself; the fuzzers' coverage hooks serve no
# test. The code under test keeps its own flags.
function(vesk_test_options target)
  target_compile_options(${target} PRIVATE -O0
                         $<$<BOOL:${VESK_FUZZ}>:-fno-sanitize=fuzzer-no-link>)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <cstdint> <cstring> <memory>
                            <string> <vector>)
  # Test files share helper names freely; only the libraries are built in unity batches.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

function(vesk_folder name)
  cmake_parse_arguments(V "RECURSE;APART" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  if(V_RECURSE)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(_src)
  set(_tests)
  foreach(d ${V_EXCLUDE})
    list(FILTER _all EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${d}/")
  endforeach()
  foreach(f ${_all})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(f MATCHES "_(fuzz|bench)\\.cpp$")
    else()
      list(APPEND _src ${f})
    endif()
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${V_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${V_DEPS})
  endif()
  if(NOT V_APART)
    set_property(GLOBAL APPEND PROPERTY VESK_LIBRARIES ${name})
  endif()
  if(_tests AND BUILD_TESTING)
    add_executable(${name}_test ${_tests})
    vesk_test_options(${name}_test)
    target_link_libraries(${name}_test PRIVATE ${name} ${V_TEST_DEPS} vesk_test_support GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "VESK_MODULE_DIR=${VESK_MODULE_DIR}")
  endif()
endfunction()
