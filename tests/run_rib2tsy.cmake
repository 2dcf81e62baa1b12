# Runs one end-to-end case of rib2tsy (see CMakeLists.txt) in a fresh folder.
# The input is rib/NAME.rib (or its binary twin, made by ribencode.py, with
# BINARY), converted to out.tsy unless ARGS gives other arguments. Standard
# error must read rib/NAME.err (or the key prompt alone when there is none),
# standard output must be empty, the exit status RC, and out.tsy must equal
# rib/TSY byte for byte when TSY is given. With RENDER, tsyrun renders
# out.tsy without a message, and PIXELS (image, expected-pixels file) are
# checked as in the tsyrun cases. ERR_MATCH matches standard error against a
# regular expression instead; UNCHANGED demands the input file unchanged;
# READBACK demands that tsyrun reads out.tsy without a message of its reader.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failed FALSE)
foreach(f ${NAME}.rib ${FILES})
  if(EXISTS ${SOURCE}/${f})
    file(COPY ${SOURCE}/${f} DESTINATION ${WORK})
  endif()
endforeach()
set(input ${NAME}.rib)
if(BINARY)
  set(input ${NAME}.bin.rib)
  execute_process(COMMAND ${PYTHON} ${ENCODER} ${WORK}/${NAME}.rib ${WORK}/${input}
                  RESULT_VARIABLE erc)
  if(NOT erc EQUAL 0)
    message(FATAL_ERROR "cannot encode ${NAME}.rib")
  endif()
endif()
if(NOT DEFINED ARGS OR ARGS STREQUAL "")
  set(ARGS ${input} out.tsy)
endif()
execute_process(COMMAND ${RIB2TSY} ${ARGS}
                WORKING_DIRECTORY ${WORK}
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc STREQUAL RC)
  message(SEND_ERROR "exit status ${rc}, expected ${RC}")
  set(failed TRUE)
endif()
if(NOT out STREQUAL "")
  message(SEND_ERROR "standard output not empty:\n${out}")
  set(failed TRUE)
endif()
if(ERR_MATCH)
  if(NOT err MATCHES "${ERR_MATCH}")
    message(SEND_ERROR "stderr does not match ${ERR_MATCH}:\n${err}")
    set(failed TRUE)
  endif()
else()
  if(EXISTS ${SOURCE}/${NAME}.err)
    file(READ ${SOURCE}/${NAME}.err expected)
  else()
    set(expected "Press any key to exit:")
  endif()
endif()
if(NOT ERR_MATCH AND NOT err STREQUAL expected)
  message(SEND_ERROR "stderr differs:\n--- got ---\n${err}\n--- expected ---\n${expected}")
  set(failed TRUE)
endif()
if(UNCHANGED)
  # The input must survive a refused run.
  file(READ ${SOURCE}/${NAME}.rib before)
  file(READ ${WORK}/${NAME}.rib after)
  if(NOT before STREQUAL after)
    message(SEND_ERROR "${NAME}.rib was changed")
    set(failed TRUE)
  endif()
endif()
if(TSY)
  file(READ ${SOURCE}/${TSY} want)
  if(EXISTS ${WORK}/out.tsy)
    file(READ ${WORK}/out.tsy got)
  else()
    set(got "(no output file)")
  endif()
  if(NOT got STREQUAL want)
    message(SEND_ERROR "out.tsy differs from ${TSY}:\n--- got ---\n${got}--- expected ---\n${want}")
    set(failed TRUE)
  endif()
endif()
if(READBACK AND NOT failed)
  # tsyrun reads the converted file back: the reader's own messages (counts,
  # syntax) must not appear; the core may still refuse what the file asks.
  execute_process(COMMAND ${TSYRUN} out.tsy WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  OUTPUT_VARIABLE rout ERROR_VARIABLE rerr TIMEOUT 60)
  if(rerr MATCHES "TSY (info|warning|error)|severe TSY")
    message(SEND_ERROR "tsyrun reading out.tsy back:\n${rerr}")
    set(failed TRUE)
  endif()
endif()
if(RENDER AND NOT failed)
  # tsyrun over the converted file: no message, and the pixels.
  file(WRITE ${WORK}/render.out "Rendering out.tsy\nPress any key to exit:")
  set(pixels)
  if(PIXELS)
    list(GET PIXELS 0 image)
    list(GET PIXELS 1 expected_pixels)
    # Expected pixels beside the RIB file, else those of the tsyrun cases.
    if(EXISTS ${SOURCE}/${expected_pixels})
      file(COPY ${SOURCE}/${expected_pixels} DESTINATION ${WORK})
    else()
      file(COPY ${PIXELSOURCE}/${expected_pixels} DESTINATION ${WORK})
    endif()
    set(pixels "${image};${expected_pixels}")
  endif()
  foreach(f ${FILES})
    if(EXISTS ${SOURCE}/${f})
      file(COPY ${SOURCE}/${f} DESTINATION ${WORK})
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND}
                          -DTSYRUN=${TSYRUN} -DTIFFPIXEL=${TIFFPIXEL} -DSOURCE=${WORK}
                          -DWORK=${WORK}/render -DNAME=render -DARGS=out.tsy
                          "-DFILES=${FILES}" -DSTDIN= -DRC=0 "-DPIXELS=${pixels}"
                          -P ${RUN_TSYRUN}
                  RESULT_VARIABLE trc)
  if(NOT trc EQUAL 0)
    message(SEND_ERROR "tsyrun over out.tsy failed")
    set(failed TRUE)
  endif()
endif()
if(failed)
  message(FATAL_ERROR "rib2tsy case ${NAME} failed")
endif()
