# One folder, one library: every *.cc of the folder except *_test.cc, *_fuzz.cc
# and *_bench.cc. All *_test.cc of the folder make one test program run by CTest;
# each *_fuzz.cc is a libFuzzer target (only with AGENT_FUZZ, in the same
# build as the tests), run by CTest as the test fuzz.<target> from its seed
# corpus testdata/<target>/ with the dictionary testdata/<target>.dict when
# there is one (see agent_fuzz_tests).
#
#   agent_module(<name> [SHARED] [COMMON] [DATA_PCH] [DEPS libs...]
#                [TEST_DEPS libs...] [EXCLUDE files...] [FUZZ_DEPS libs...]
#                [SOURCES files...])
#
# SOURCES adds sources the build makes (generated code) to the folder's own.
# SHARED  builds a shared library (the platform stand-ins are shared, as the
#         libraries they stand for are).
# COMMON  the library is part of the common library that both deliverables
#         contain whole (see agent_link_common).
# DATA_PCH the library and its test program parse the data module's
#         generated header once, precompiled (see agent_data_pch).
function(agent_module name)
  cmake_parse_arguments(A "SHARED;COMMON;DATA_PCH" "" "DEPS;TEST_DEPS;EXCLUDE;FUZZ_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz|bench)\\.cc$")
  foreach(ex IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  else()
    if(A_SHARED)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_COMMON)
    set_property(GLOBAL APPEND PROPERTY AGENT_COMMON_LIBS ${name})
  endif()
  if(srcs)
    set_property(GLOBAL APPEND PROPERTY AGENT_MODULE_LIBS ${name})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name}_test PRIVATE
      TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
      TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${name} ENVIRONMENT "${AGENT_TEST_ENVIRONMENT}")
    agent_test_program_flags(${name}_test)
  endif()

  if(A_DATA_PCH)
    if(srcs)
      agent_data_pch(${name})
    endif()
    if(tests)
      agent_data_pch(${name}_test)
    endif()
  endif()

  if(AGENT_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cc)
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      add_executable(${fname} ${f})
      target_link_libraries(${fname} PRIVATE ${name} ${A_FUZZ_DEPS})
      target_compile_definitions(${fname} PRIVATE TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY AGENT_FUZZERS "${fname}|${CMAKE_CURRENT_SOURCE_DIR}/testdata")
      if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
      endif()
      add_dependencies(fuzzers ${fname})
    endforeach()
  endif()
endfunction()

# The data module's generated declarations (dataH.h and what it includes,
# over a megabyte of text) cost several seconds of every compile that
# includes them, and most sources of the folders above the schema do: those
# folders' targets parse them once, into a precompiled header that each of
# their compiles loads. Generated sources are compiled without it (their own
# flags differ, see soapcpp2.cmake). AGENT_PCH=OFF compiles without.
option(AGENT_PCH "Precompile the data module's generated header where most sources include it" ON)
function(agent_data_pch target)
  if(AGENT_PCH)
    target_precompile_headers(${target} PRIVATE <dataH.h>)
  endif()
endfunction()

# A test program's own sources: the assertion macros expand to much code
# that the optimiser and the sanitizers' instrumentation then spend most of
# the test tree's build on, and every source parses the GoogleTest header.
# They compile unoptimised (AGENT_TEST_O0; the sanitizers stay, and the
# code under test keeps the tree's optimisation in its libraries) and parse
# the header once per program, precompiled (AGENT_PCH).
option(AGENT_TEST_O0 "Compile the test programs' own sources unoptimised" ON)
function(agent_test_program_flags target)
  if(AGENT_TEST_O0)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(AGENT_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
endfunction()

# Code generated at build time (soapcpp2, protoc) whose headers other
# folders include. The data module's classes call virtual operations of the
# job model, so the common libraries link in a cycle and the build cannot
# order their compiles by the links alone: every folder's library waits for
# all generated headers instead (agent_order_after_generated, called once
# after every folder).
function(agent_generated_headers target)
  add_custom_target(${target} DEPENDS ${ARGN})
  set_property(GLOBAL APPEND PROPERTY AGENT_GENERATED_TARGETS ${target})
endfunction()

function(agent_order_after_generated)
  get_property(libs GLOBAL PROPERTY AGENT_MODULE_LIBS)
  get_property(generated GLOBAL PROPERTY AGENT_GENERATED_TARGETS)
  foreach(lib IN LISTS libs)
    add_dependencies(${lib} ${generated})
  endforeach()
endfunction()

# Links the whole common library into a deliverable, so that it carries and
# exports every function of it, called or not. The archives are named inside
# --whole-archive ahead of the objects (rather than through LINK_LIBRARY
# features, which refuse a library that is also linked plainly), so common
# libraries may depend on each other; their later plain mentions add nothing.
function(agent_link_common target)
  get_property(libs GLOBAL PROPERTY AGENT_COMMON_LIBS)
  set(files)
  foreach(lib IN LISTS libs)
    target_link_libraries(${target} PRIVATE ${lib})
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      string(APPEND files " $<TARGET_FILE:${lib}>")
    endif()
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--whole-archive${files} -Wl,--no-whole-archive")
endfunction()

# Makes every fuzz target a test, fuzz.<target> (label "fuzz"), run by
# scripts/fuzz-run: from its seed corpus testdata/<target>/ (required) with
# testdata/<target>.dict as dictionary when present. The targets share one
# fuzzing time, FUZZ_TOTAL_SECONDS (default 240), in proportion to their
# weights (default 1), so adding targets does not lengthen the run;
# FUZZ_SECONDS sets the time per target instead (0: only the seeds, once).
# Called once, after every folder. A folder may give a fuzz target further
# seed folders made by the build (target property AGENT_FUZZ_SEEDS), a
# dictionary made by the build in place of testdata/<target>.dict
# (AGENT_FUZZ_DICT), further libFuzzer options (AGENT_FUZZ_OPTIONS, e.g.
# -max_len=16384) and a larger share of the time (AGENT_FUZZ_WEIGHT, an
# integer) for a slow reader of much outside input.
function(agent_fuzz_tests)
  get_property(entries GLOBAL PROPERTY AGENT_FUZZERS)
  set(total_weight 0)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 fname)
    get_target_property(weight ${fname} AGENT_FUZZ_WEIGHT)
    if(NOT weight)
      set(weight 1)
    endif()
    math(EXPR total_weight "${total_weight} + ${weight}")
  endforeach()
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 fname)
    list(GET parts 1 testdata)
    get_target_property(dict ${fname} AGENT_FUZZ_DICT)
    if(NOT dict)
      set(dict ${testdata}/${fname}.dict)
    endif()
    get_target_property(seeds ${fname} AGENT_FUZZ_SEEDS)
    if(NOT seeds)
      set(seeds "")
    endif()
    get_target_property(options ${fname} AGENT_FUZZ_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    string(REPLACE ";" " " options "${options}")
    get_target_property(weight ${fname} AGENT_FUZZ_WEIGHT)
    if(NOT weight)
      set(weight 1)
    endif()
    add_test(NAME fuzz.${fname}
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz-run $<TARGET_FILE:${fname}>
              ${dict} ${weight}/${total_weight} ${testdata}/${fname} ${seeds})
    # Started first (they are the longest); their own time bounds them.
    set_tests_properties(fuzz.${fname} PROPERTIES LABELS fuzz COST 10000 TIMEOUT 86400
      ENVIRONMENT "${AGENT_TEST_ENVIRONMENT};FUZZ_TARGET_OPTIONS=${options}")
  endforeach()
endfunction()
