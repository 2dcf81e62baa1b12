# Installs the build into a prefix under WORK, builds examples/sphere.cpp
# against it with find_package and with pkg-config, runs both and checks
# their images (run_example.cmake). Then configures a project that holds the
# tree with add_subdirectory and builds a library of it there.
#   -DBUILD=... -DSOURCE=... -DWORK=... -DCXX=... -DFLAGS=... -DTIFFPIXEL=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line}\nfailed (${rc}):\n${out}")
  endif()
endfunction()

function(check_sphere program)
  run(${CMAKE_COMMAND} -DPROGRAM=${program} -DTIFFPIXEL=${TIFFPIXEL}
      -DWORK=${program}_run -DIMAGE=sphere.tif "-DSIZE=320 240"
      -DEXPECT=${SOURCE}/tests/e2e/example_sphere.px -P ${SOURCE}/tests/run_example.cmake)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f bin/tsyrun include/tessaly/tsy.h lib/cmake/Tessaly/TessalyConfig.cmake
          lib/pkgconfig/tessaly.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "${f} not installed")
  endif()
endforeach()

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/install -B ${WORK}/client
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}"
    -DSPHERE_SOURCE=${SOURCE}/examples/sphere.cpp)
run(${CMAKE_COMMAND} --build ${WORK}/client)
check_sphere(${WORK}/client/client_sphere)
# The client links the interface library alone, not the core beneath it.
execute_process(COMMAND readelf -d ${WORK}/client/client_sphere OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "librender\\.so" OR dynamic MATCHES "lib(core|common|shaders)\\.so")
  message(FATAL_ERROR "the client should need librender.so alone:\n${dynamic}")
endif()

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs tessaly
                OUTPUT_VARIABLE pc RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know tessaly")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run(${CXX} ${flags} ${SOURCE}/examples/sphere.cpp ${pc} -o ${WORK}/pc_sphere)
check_sphere(${WORK}/pc_sphere)

# add_subdirectory: the tree configures inside another project, without
# its tests, and a library of it builds there.
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/subproject -B ${WORK}/outer
    -DTESSALY_SOURCE=${SOURCE} -DCMAKE_CXX_COMPILER=${CXX})
run(${CMAKE_COMMAND} --build ${WORK}/outer --target common -j 2)
if(NOT EXISTS ${WORK}/outer/tessaly/lib/libcommon.so)
  message(FATAL_ERROR "the subproject's library is not in its own build folder")
endif()
