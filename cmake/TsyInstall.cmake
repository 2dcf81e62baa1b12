# What `cmake --install` (and `make install PREFIX=...`) puts where:
#   programs          bin/
#   shared libraries  lib/tessaly/ (their names are generic: common, core, ...)
#   public headers    include/tessaly/
#   CMake package     lib/cmake/Tessaly/ (find_package(Tessaly): Tessaly::render, ...)
#   pkg-config        lib/pkgconfig/tessaly.pc
# (lib/ being the platform's library folder). Installed programs and
# libraries find the libraries through a run path relative to themselves, so
# the tree can be installed under any prefix.
#
# A new part joins with one line beside its add_library or add_executable:
#   tsy_install_library(ri2tsy)          a shared library clients may link
#   tsy_install_program(rib2tsy)         a program
#   tsy_install_headers(include/ri.h)    a public header (path from the folder)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TSY_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tessaly)
set(TSY_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tessaly)
set(TSY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaly)

# tsy_install_library(TARGET): installs the shared library into the
# project's library folder and exports it as Tessaly::TARGET. Call it after
# the library's target_link_libraries: what the library links stays with it
# in the build tree, but an installed client links the library alone (the
# libraries beneath it, whose internals are not exported to clients, are
# found at run time through the library's run path).
function(tsy_install_library target)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(links)
    set(build_only)
    foreach(link ${links})
      list(APPEND build_only "$<BUILD_INTERFACE:${link}>")
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${build_only}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT TessalyTargets
          LIBRARY DESTINATION ${TSY_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${TSY_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${TSY_INSTALL_INCLUDEDIR})
endfunction()

# tsy_install_program(TARGET): installs the program into bin/ with a run
# path to the project's library folder.
function(tsy_install_program target)
  file(RELATIVE_PATH to_libs /${CMAKE_INSTALL_BINDIR} /${TSY_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libs}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# tsy_install_headers(FILE...): public headers, relative to the calling folder.
function(tsy_install_headers)
  install(FILES ${ARGN} DESTINATION ${TSY_INSTALL_INCLUDEDIR})
endfunction()

# tsy_install_package(): the CMake package and the pkg-config file; called
# once, after every part has joined.
function(tsy_install_package)
  install(EXPORT TessalyTargets NAMESPACE Tessaly:: DESTINATION ${TSY_INSTALL_CMAKEDIR})
  set(config ${PROJECT_BINARY_DIR}/package/TessalyConfig.cmake)
  file(WRITE ${config}
       "# The Tessaly renderer: find_package(Tessaly) gives Tessaly::render (the\n"
       "# native interface of tsy.h) and the libraries beneath it.\n"
       "include(\"\${CMAKE_CURRENT_LIST_DIR}/TessalyTargets.cmake\")\n")
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TessalyConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${config} ${PROJECT_BINARY_DIR}/package/TessalyConfigVersion.cmake
          DESTINATION ${TSY_INSTALL_CMAKEDIR})

  # The prefix is found from where the file lies, so that --prefix at
  # install time holds.
  file(RELATIVE_PATH to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(pc ${PROJECT_BINARY_DIR}/package/tessaly.pc)
  file(WRITE ${pc}
       "prefix=\${pcfiledir}/${to_prefix}\n"
       "libdir=\${prefix}/${TSY_INSTALL_LIBDIR}\n"
       "includedir=\${prefix}/${TSY_INSTALL_INCLUDEDIR}\n"
       "\n"
       "Name: Tessaly\n"
       "Description: Scene renderer: the native call interface of tsy.h\n"
       "Version: ${PROJECT_VERSION}\n"
       "Cflags: -I\${includedir}\n"
       "Libs: -L\${libdir} -Wl,-rpath,\${libdir} -lrender\n")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
