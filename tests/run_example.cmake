# Runs the example client of the native interface in a fresh folder and
# checks pixels of the image it writes against values worked out by hand,
# each within its own tolerance (the colour dither moves a value by one step).
#   -DPROGRAM=... -DTIFFPIXEL=... -DWORK=... -DIMAGE=... -DEXPECT=file
# EXPECT holds lines "x y r g b a tolerance".
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} ${IMAGE}
                WORKING_DIRECTORY ${WORK}
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}")
endif()
if(NOT out STREQUAL "Wrote ${IMAGE}\n")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected messages: ${err}")
endif()
file(STRINGS ${EXPECT} lines REGEX "^[0-9]")
set(coords)
foreach(line ${lines})
  string(REGEX MATCHALL "[0-9]+" v "${line}")
  list(GET v 0 x)
  list(GET v 1 y)
  list(APPEND coords ${x} ${y})
endforeach()
execute_process(COMMAND ${TIFFPIXEL} ${WORK}/${IMAGE} ${coords}
                OUTPUT_VARIABLE probe RESULT_VARIABLE prc)
if(NOT prc EQUAL 0)
  message(FATAL_ERROR "cannot read ${IMAGE}")
endif()
string(REGEX REPLACE "\n$" "" probe "${probe}")
string(REPLACE "\n" ";" probe "${probe}")
list(GET probe 0 size)
if(NOT size STREQUAL "${SIZE}")
  message(SEND_ERROR "image size ${size}, expected ${SIZE}")
endif()
list(REMOVE_AT probe 0)
set(i 0)
foreach(line ${lines})
  string(REGEX MATCHALL "[0-9]+" want "${line}")
  list(GET probe ${i} p)
  string(REGEX MATCHALL "[0-9]+" got "${p}")
  list(GET want 6 tol)
  foreach(c 0 1 2 3)
    math(EXPR wi "${c} + 2")
    list(GET want ${wi} w)
    list(GET got ${c} g)
    math(EXPR d "${g} - ${w}")
    if(d LESS 0)
      math(EXPR d "-${d}")
    endif()
    if(d GREATER tol)
      message(SEND_ERROR "pixel '${line}': got '${p}'")
    endif()
  endforeach()
  math(EXPR i "${i} + 1")
endforeach()
