# Runs soapcpp2 for agent_soapcpp2 (soapcpp2.cmake), then the POSTPROCESS
# script when one is given. Deletes every output when either fails: the
# generator can write its files and still fail.
string(REPLACE "|" ";" imports "${IMPORTS}")
string(REPLACE "|" ";" options "${OPTIONS}")
string(REPLACE "|" ";" outputs "${OUTPUTS}")
file(REMOVE ${outputs})
file(MAKE_DIRECTORY ${OUTDIR})
set(args)
foreach(dir IN LISTS imports)
  list(APPEND args -I${dir})
endforeach()
execute_process(
  COMMAND ${SOAPCPP2} ${options} ${args} -d${OUTDIR} ${HEADER}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(missing)
foreach(f IN LISTS outputs)
  if(NOT EXISTS ${f})
    list(APPEND missing ${f})
  endif()
endforeach()
if(NOT rc EQUAL 0 OR missing)
  file(REMOVE ${outputs})
  if(missing)
    string(REPLACE ";" " " missing " (not written: ${missing})")
  endif()
  message(FATAL_ERROR "soapcpp2 failed (${rc}) on ${HEADER}${missing}:\n${out}")
endif()
if(POSTPROCESS)
  execute_process(
    COMMAND ${PYTHON} ${POSTPROCESS} ${OUTDIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    file(REMOVE ${outputs})
    message(FATAL_ERROR "post-processing failed (${rc}) on ${HEADER}:\n${out}")
  endif()
endif()
