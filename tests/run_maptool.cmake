# Runs one end-to-end case of a map tool (see CMakeLists.txt) in a fresh
# folder: checks its exit status, and its standard error against a file
# (ERR) or a regular expression (ERR_MATCH).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} ${ARGS}
                WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 120)
set(failed FALSE)
if(NOT rc STREQUAL RC)
  message(SEND_ERROR "exit status ${rc}, expected ${RC}\n${err}")
  set(failed TRUE)
endif()
if(ERR)
  file(READ ${ERR} expected)
  if(NOT err STREQUAL expected)
    message(SEND_ERROR "stderr differs from ${ERR}:\n--- got ---\n${err}--- expected ---\n${expected}")
    set(failed TRUE)
  endif()
endif()
if(DEFINED ERR_MATCH AND NOT err MATCHES "${ERR_MATCH}")
  message(SEND_ERROR "stderr does not match '${ERR_MATCH}':\n${err}")
  set(failed TRUE)
endif()
if(NOT out STREQUAL "")
  message(SEND_ERROR "unexpected stdout:\n${out}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "map tool case ${NAME} failed")
endif()
