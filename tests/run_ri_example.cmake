# Runs a client of the RenderMan binding in a fresh folder, has tsyrun render
# the bytestream it writes, and checks pixels of the image against values
# worked out by hand (check_pixels.cmake).
#   -DPROGRAM=... -DTSYRUN=... -DTIFFPIXEL=... -DWORK=... -DIMAGE=... -DSIZE=...
#   -DEXPECT=file
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} ${IMAGE}
                WORKING_DIRECTORY ${WORK}
                OUTPUT_FILE ${WORK}/scene.tsy
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "client exit status ${rc}, messages: ${err}")
endif()
execute_process(COMMAND ${TSYRUN} scene.tsy
                WORKING_DIRECTORY ${WORK}
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 120)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "tsyrun exit status ${rc}, messages: ${err}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_pixels.cmake)
