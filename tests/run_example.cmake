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
include(${CMAKE_CURRENT_LIST_DIR}/check_pixels.cmake)
