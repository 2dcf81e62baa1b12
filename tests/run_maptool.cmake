# Runs one end-to-end case of a map tool (see CMakeLists.txt) in a fresh
# folder: makes its pictures (PICTURES: "name:width:height" each, made with
# TIFFMAKE in one colour), checks its exit status, its standard error against
# a file (ERR) or a regular expression (ERR_MATCH), and the directories of
# the map it made (MAP, listed by TIFFDIRS) against a file (DIRS).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(p ${PICTURES})
  string(REPLACE ":" ";" p "${p}")
  list(GET p 0 file)
  list(GET p 1 width)
  list(GET p 2 height)
  execute_process(COMMAND ${TIFFMAKE} ${WORK}/${file} ${width} ${height} 255 0 255
                  RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make picture ${file}")
  endif()
endforeach()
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
if(DIRS)
  execute_process(COMMAND ${TIFFDIRS} ${WORK}/${MAP} OUTPUT_VARIABLE dirs RESULT_VARIABLE listed)
  file(READ ${DIRS} expected)
  if(NOT listed EQUAL 0 OR NOT dirs STREQUAL expected)
    message(SEND_ERROR "directories of ${MAP} differ from ${DIRS}:\n--- got ---\n${dirs}--- expected ---\n${expected}")
    set(failed TRUE)
  endif()
endif()
if(failed)
  message(FATAL_ERROR "map tool case ${NAME} failed")
endif()
