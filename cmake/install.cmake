# Install rules and the Debian packages, one per component:
#
# tessera (component "tessera"): the commands and the web host
#   bin/tessera, bin/tessera-regsvr
#   share/tessera/web/         tessera.js and the example page of the web host
#   share/doc/tessera/         README and the guides
#   share/man/man1/tessera.1.gz, tessera-regsvr.1.gz,
#   share/bash-completion/completions/tessera
#   lib/systemd/user/tessera.socket, tessera.service (the web host, off)
# libtessera-report1 (component "library"): the engine and its C interface
#   lib/<multiarch>/libtessera-report.so.1: the one public library, which
#                              reaches the private ones through its run path
#   lib/<multiarch>/tessera/   the in-process servers and the libraries they
#                              share: private to the product, found through
#                              run paths relative to each file ($ORIGIN)
# libtessera-report-dev (component "dev"): building against the library
#   include/tessera/tessera.h, lib/<multiarch>/libtessera-report.so,
#   lib/<multiarch>/pkgconfig/tessera-report.pc
# python3-tessera (component "python"): the Python module over the library
#   lib/python3/dist-packages/tessera/
# and in each, share/doc/<package>/copyright and changelog.gz.
#
# The commands use the private libraries too, so tessera depends on the
# library package of its own version. No other header is installed: the
# private libraries are reached only through the class registry and the
# automation layer.
include(GNUInstallDirs)

# The package's maintainer, as the control file and the changelog name them.
set(TESSERA_MAINTAINER "Tessera developers <tessera-maintainers@corvane.com>" CACHE STRING
    "Name and mail address of the Debian package's maintainer")

# Libraries go in the multiarch folder, as Debian's own do, whatever library
# folder GNUInstallDirs chose for the configured prefix.
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                OUTPUT_VARIABLE TESSERA_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TESSERA_MULTIARCH)
  set(TESSERA_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
endif()
if(TESSERA_MULTIARCH)
  set(TESSERA_LIBDIR lib/${TESSERA_MULTIARCH})
else()
  set(TESSERA_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(TESSERA_PRIVATE_LIBDIR ${TESSERA_LIBDIR}/tessera)
file(RELATIVE_PATH _bin_to_private /${CMAKE_INSTALL_BINDIR} /${TESSERA_PRIVATE_LIBDIR})

set(_private_libraries
  tessera_platform libtessera kvrutil kvrpdf anx417 imageprinter pdfmerge tessera_modem_provider)
set(_programs tessera_cli tessera_regsvr)

foreach(_library ${_private_libraries})
  if(TARGET ${_library})
    set_target_properties(${_library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_library} LIBRARY DESTINATION ${TESSERA_PRIVATE_LIBDIR} COMPONENT library)
  endif()
endforeach()
foreach(_program ${_programs})
  if(TARGET ${_program})
    set_target_properties(${_program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_private}")
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tessera)
  endif()
endforeach()

# The C interface: the library in the public folder; its header, link and
# pkg-config module for building against it.
if(TARGET tessera_report)
  set_target_properties(tessera_report PROPERTIES INSTALL_RPATH "$ORIGIN/tessera")
  install(TARGETS tessera_report LIBRARY DESTINATION ${TESSERA_LIBDIR}
          COMPONENT library NAMELINK_COMPONENT dev)
  install(FILES ${CMAKE_SOURCE_DIR}/include/tessera/tessera.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera COMPONENT dev)
  # Paths relative to the .pc file itself, so the module is right wherever
  # the tree is installed. Made outside the build tree's own module folder:
  # this one names the installed layout and works only there.
  file(RELATIVE_PATH _pc_to_prefix /${TESSERA_LIBDIR}/pkgconfig /)
  set(TESSERA_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  set(TESSERA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(TESSERA_PC_LIBDIR "\${prefix}/${TESSERA_LIBDIR}")
  set(TESSERA_PC_LINK -ltessera-report)
  configure_file(${CMAKE_SOURCE_DIR}/hosts/library/tessera-report.pc.in
                 ${CMAKE_BINARY_DIR}/CMakeFiles/installed/tessera-report.pc @ONLY)
  # Trees configured before kept it in dist/, where it looked usable.
  file(REMOVE ${CMAKE_BINARY_DIR}/dist/tessera-report.pc)
  install(FILES ${CMAKE_BINARY_DIR}/CMakeFiles/installed/tessera-report.pc
          DESTINATION ${TESSERA_LIBDIR}/pkgconfig COMPONENT dev)
  # The Python module, for Debian's Python 3.
  install(FILES ${CMAKE_SOURCE_DIR}/python/tessera/__init__.py ${CMAKE_SOURCE_DIR}/python/tessera/_native.py
                ${CMAKE_SOURCE_DIR}/python/tessera/py.typed
          DESTINATION lib/python3/dist-packages/tessera COMPONENT python)
endif()

# Man pages and the changelog, compressed as Debian installs them.
configure_file(${CMAKE_SOURCE_DIR}/dist/debian/changelog.in ${CMAKE_BINARY_DIR}/dist/changelog @ONLY)
set(_compressed)
foreach(_file dist/tessera.1 dist/tessera-regsvr.1 ${CMAKE_BINARY_DIR}/dist/changelog)
  get_filename_component(_name ${_file} NAME)
  get_filename_component(_path ${_file} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${_name}.gz
    COMMAND gzip -9n -c ${_path} > ${CMAKE_BINARY_DIR}/dist/${_name}.gz
    DEPENDS ${_path} VERBATIM)
  list(APPEND _compressed ${CMAKE_BINARY_DIR}/dist/${_name}.gz)
endforeach()
add_custom_target(dist_compressed ALL DEPENDS ${_compressed})
install(FILES ${CMAKE_BINARY_DIR}/dist/tessera.1.gz ${CMAKE_BINARY_DIR}/dist/tessera-regsvr.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tessera)
# Every package carries the copyright and the changelog in its own folder.
set(TESSERA_PACKAGES tessera libtessera-report1 libtessera-report-dev python3-tessera)
set(TESSERA_COMPONENTS tessera library dev python)
foreach(_package _component IN ZIP_LISTS TESSERA_PACKAGES TESSERA_COMPONENTS)
  install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz ${CMAKE_SOURCE_DIR}/dist/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package} COMPONENT ${_component})
endforeach()

# The web host's page files, once the web host is part of the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/hosts/bridge/web)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/hosts/bridge/web/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tessera/web COMPONENT tessera)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/dist/tessera.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessera COMPONENT tessera)
# The web host as a user service behind a loopback socket, shipped off:
# nothing enables it until the user does.
install(FILES ${CMAKE_SOURCE_DIR}/dist/tessera.socket ${CMAKE_SOURCE_DIR}/dist/tessera.service
        DESTINATION lib/systemd/user COMPONENT tessera)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tessera)
file(GLOB _guides ${CMAKE_SOURCE_DIR}/docs/*.md)
if(_guides)
  install(FILES ${_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tessera)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/images)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tessera)
endif()

# The Debian packages (scripts/package makes them), one per component.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TESSERA_COMPONENTS})
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TESSERA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
foreach(_package _component IN ZIP_LISTS TESSERA_PACKAGES TESSERA_COMPONENTS)
  string(TOUPPER ${_component} _component)
  set(CPACK_DEBIAN_${_component}_PACKAGE_NAME ${_package})
endforeach()
# Each package's dependencies on the others name the exact version: the
# private libraries have no interface but this build's.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_TESSERA_DEPENDS library)
set(CPACK_COMPONENT_DEV_DEPENDS library)
set(CPACK_COMPONENT_PYTHON_DEPENDS library)

# The description's first line is the summary; CPack indents the rest.
set(_about "Tessera draws the reports a web server lays out as text, one drawing\ncommand per line, on the screen (as PNG), on CUPS printers and into PDF\nfiles with downloaded PDF attachments merged in.")
set(CPACK_DEBIAN_TESSERA_DESCRIPTION
  "show, print and make PDFs of line-command reports\n${_about}\n\nThis package holds the commands tessera and tessera-regsvr, and the web\nhost through which trusted web pages script it.")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "line-command reports as PNG pages, PDF files and print jobs (library)\n${_about}\n\nThis package holds the shared library libtessera-report.so.1 and the\nprivate libraries it and the commands are built on.")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "line-command reports as PNG pages, PDF files and print jobs (development)\n${_about}\n\nThis package holds the header <tessera/tessera.h> and the pkg-config\nmodule tessera-report for building C and C++ programs with the library.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "line-command reports as PNG pages, PDF files and print jobs (Python 3)\n${_about}\n\nThis package holds the Python 3 module tessera over the library.")
set(CPACK_DEBIAN_TESSERA_PACKAGE_SECTION text)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)

# Library dependencies come from the binaries themselves; the private folder
# is named so that our own libraries are not looked for among the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# What no library shows. The library: the metric-compatible faces for Arial,
# Times New Roman and Courier New, the font look-up, and libcurl and libcups,
# which are opened when first used rather than linked (the oldest versions
# with every function and option called). The commands: the document opener
# of --open. The module: Python 3.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS
  "fonts-liberation2, fontconfig, libcurl4 (>= 7.85.0), libcups2 (>= 2.2)")
set(CPACK_DEBIAN_TESSERA_PACKAGE_DEPENDS xdg-utils)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS python3)
# The public library's shlibs entry, for packages built against it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
# The public library's linker cache entry comes from a trigger, not from
# maintainer scripts (which CPack would write, and which are then removed).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/dist/debian/strip_maintainer_scripts.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
