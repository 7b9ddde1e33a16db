# Build-time code generation with the gSOAP generator.
#
#   include(${PROJECT_SOURCE_DIR}/src/soap/soapcpp2.cmake)   # once per folder
#   agent_soapcpp2(<target> <prefix> <interface header>
#                  [OPTIONS opts...]          default: -L -x -w
#                  [IMPORT_DIRS dirs...]      searched by #import, besides the
#                                             gSOAP import folder and src/soap
#                  [DEPENDS files...]         headers the interface #imports
#                  [EXTRA_OUTPUTS names...]   further files the run writes
#                                             (e.g. "diduProxy.h")
#                  [NOT_COMPILED names...]    outputs not added to <target>
#                                             (e.g. a service skeleton)
#                  [POSTPROCESS script])      python3 script run on the outputs
#                                             right after the generator, with
#                                             the output folder as argument
#
# <prefix> is the #module name of the header ("type", "data"), or "soap" for
# the main run without #module. The run writes <prefix>Stub.h, <prefix>H.h and
# <prefix>C.cpp into ${CMAKE_CURRENT_BINARY_DIR}/gsoap/<prefix>/; the .cpp
# files are added to <target>, the folder to its PUBLIC include path, so
# consumers include "<prefix>H.h". Nothing generated goes into the source tree.
#
# When the generator or the post-processing fails, everything written is
# deleted, so the next build runs it again instead of taking a half-written
# output as up to date.

find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::GSOAP)
  # The flags of libgsoapssl++ change the layout of struct soap: every
  # translation unit that includes stdsoap2.h must see exactly these.
  pkg_check_modules(GSOAP REQUIRED IMPORTED_TARGET GLOBAL gsoapssl++)
endif()
find_program(SOAPCPP2_EXECUTABLE soapcpp2 REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
pkg_get_variable(_agent_gsoap_prefix gsoapssl++ prefix)
find_path(GSOAP_IMPORT_DIR dom.h
  HINTS ${_agent_gsoap_prefix}/share/gsoap/import /usr/share/gsoap/import
  NO_DEFAULT_PATH REQUIRED)
set(AGENT_SOAPCPP2_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_soapcpp2.cmake)
set(AGENT_SOAP_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(agent_soapcpp2 target prefix header)
  cmake_parse_arguments(A "" "POSTPROCESS" "OPTIONS;IMPORT_DIRS;DEPENDS;EXTRA_OUTPUTS;NOT_COMPILED" ${ARGN})
  if(NOT A_OPTIONS)
    set(A_OPTIONS -L -x -w)
  endif()
  get_filename_component(header ${header} ABSOLUTE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/gsoap/${prefix})
  set(outputs ${outdir}/${prefix}Stub.h ${outdir}/${prefix}H.h ${outdir}/${prefix}C.cpp)
  foreach(x IN LISTS A_EXTRA_OUTPUTS)
    list(APPEND outputs ${outdir}/${x})
  endforeach()
  set(imports ${AGENT_SOAP_SOURCE_DIR} ${A_IMPORT_DIRS} ${GSOAP_IMPORT_DIR})
  string(REPLACE ";" "|" imports_arg "${imports}")
  string(REPLACE ";" "|" options_arg "${A_OPTIONS}")
  string(REPLACE ";" "|" outputs_arg "${outputs}")
  set(post_args)
  set(post_depends)
  if(A_POSTPROCESS)
    get_filename_component(post ${A_POSTPROCESS} ABSOLUTE)
    set(post_args -DPYTHON=${Python3_EXECUTABLE} -DPOSTPROCESS=${post})
    set(post_depends ${post})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND}
      -DSOAPCPP2=${SOAPCPP2_EXECUTABLE}
      -DHEADER=${header}
      -DOUTDIR=${outdir}
      "-DIMPORTS=${imports_arg}"
      "-DOPTIONS=${options_arg}"
      "-DOUTPUTS=${outputs_arg}"
      ${post_args}
      -P ${AGENT_SOAPCPP2_RUNNER}
    DEPENDS ${header} ${A_DEPENDS} ${post_depends} ${AGENT_SOAPCPP2_RUNNER} ${SOAPCPP2_EXECUTABLE}
    COMMENT "soapcpp2 ${prefix}: ${header}"
    VERBATIM)
  agent_generated_headers(${target}_${prefix}_generated ${outputs})
  # The target that compiles the outputs must wait for the run above: with
  # both building the outputs in parallel, makefile generators would run the
  # generator twice into the same folder.
  add_dependencies(${target} ${target}_${prefix}_generated)
  list(FILTER outputs INCLUDE REGEX "\\.cpp$")
  foreach(x IN LISTS A_NOT_COMPILED)
    list(REMOVE_ITEM outputs ${outdir}/${x})
  endforeach()
  if(AGENT_SANITIZE)
    # The generator's code is not ours: unoptimised, without debug
    # information and the undefined-behaviour checks it compiles several times
    # faster (the data module's serializers dominate the sanitizer build);
    # AddressSanitizer and the fuzzing coverage stay, and our own code keeps
    # every check.
    set_source_files_properties(${outputs} PROPERTIES COMPILE_OPTIONS "-O0;-g0;-fno-sanitize=undefined")
  endif()
  # Their flags differ from the target's, so a precompiled header of the
  # target would not fit them.
  set_source_files_properties(${outputs} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${outdir})
  target_link_libraries(${target} PUBLIC PkgConfig::GSOAP)
endfunction()
