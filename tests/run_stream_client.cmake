# Runs a client of the bytestream writer in a fresh folder, checks that its
# bytestream holds every request that tsyrun reads (the list of tsyrun's
# request table in REQUESTS_HEADER), then has tsyrun read it: the reader
# must report nothing (the core may still report features it lacks).
#   -DPROGRAM=... -DTSYRUN=... -DWORK=... -DREQUESTS_HEADER=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM}
                WORKING_DIRECTORY ${WORK}
                OUTPUT_FILE ${WORK}/every.tsy
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "client exit status ${rc}: ${err}")
endif()
# The writer's core may report features it lacks (its messages go to
# standard error); the bytestream itself is checked below.
file(READ ${REQUESTS_HEADER} header)
string(REGEX MATCH "define TSY_READER_REQUESTS[^\n]*(\n[^\n]*\\\\)*\n[^\n]*" table "${header}")
string(REGEX MATCHALL "X\\([A-Za-z]+\\)" names "${table}")
list(LENGTH names count)
if(NOT count EQUAL 102)
  message(FATAL_ERROR "found ${count} requests in ${REQUESTS_HEADER}")
endif()
file(READ ${WORK}/every.tsy stream)
foreach(name ${names})
  string(REGEX REPLACE "X\\(([A-Za-z]+)\\)" "\\1" name "${name}")
  if(NOT stream MATCHES "(^|\n)tsy${name}( |\n)")
    message(SEND_ERROR "no tsy${name} line in the bytestream")
  endif()
endforeach()
execute_process(COMMAND ${TSYRUN} every.tsy
                WORKING_DIRECTORY ${WORK}
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 60)
if(err MATCHES "TSY (info|warning|error)")
  message(SEND_ERROR "tsyrun reported the bytestream:\n${err}")
endif()
if(NOT out STREQUAL "Rendering every.tsy\nPress any key to exit:")
  message(SEND_ERROR "tsyrun output: ${out}")
endif()
