# Install rules and the Debian package.
#
#   bin/tessera, bin/tessera-regsvr
#   lib/<multiarch>/tessera/   the in-process servers and the libraries they
#                              share: private to the product, found through
#                              run paths relative to each file ($ORIGIN)
#   share/tessera/web/         tessera.js and the example page of the web host
#   share/doc/tessera/         README and the guides
#   lib/<multiarch>/libtessera-report.so.1, include/tessera/tessera.h,
#   lib/<multiarch>/pkgconfig/tessera-report.pc: the C interface, the one
#                              public library (it reaches the private ones
#                              through its run path)
#   lib/python3/dist-packages/tessera/: the Python module over it
#   share/man/man1/tessera.1.gz, tessera-regsvr.1.gz,
#   share/bash-completion/completions/tessera
#   lib/systemd/user/tessera.socket, tessera.service (the web host, off)
#   share/doc/tessera/copyright, changelog.gz
#
# No other header is installed: the private libraries are reached only
# through the class registry and the automation layer.
include(GNUInstallDirs)

# The package's maintainer, as the control file and the changelog name them.
set(TESSERA_MAINTAINER "Tessera developers <tessera-maintainers@corvane.com>" CACHE STRING
    "Name and mail address of the Debian package's maintainer")

set(TESSERA_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tessera)
file(RELATIVE_PATH _bin_to_private /${CMAKE_INSTALL_BINDIR} /${TESSERA_PRIVATE_LIBDIR})

set(_private_libraries
  tessera_platform libtessera kvrutil kvrpdf anx417 imageprinter pdfmerge tessera_modem_provider)
set(_programs tessera_cli tessera_regsvr)

foreach(_library ${_private_libraries})
  if(TARGET ${_library})
    set_target_properties(${_library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_library} LIBRARY DESTINATION ${TESSERA_PRIVATE_LIBDIR} COMPONENT runtime)
  endif()
endforeach()
foreach(_program ${_programs})
  if(TARGET ${_program})
    set_target_properties(${_program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_private}")
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

# The C interface: the library in the public folder, its header and its
# pkg-config module.
if(TARGET tessera_report)
  set_target_properties(tessera_report PROPERTIES INSTALL_RPATH "$ORIGIN/tessera")
  # No unversioned link: the one package carries no development files but
  # the header and the module, whose -l names the versioned file.
  install(TARGETS tessera_report LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP COMPONENT runtime)
  install(FILES ${CMAKE_SOURCE_DIR}/include/tessera/tessera.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessera COMPONENT runtime)
  # Paths relative to the .pc file itself, so the module is right wherever
  # the tree is installed.
  file(RELATIVE_PATH _pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  set(TESSERA_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  set(TESSERA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(TESSERA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(TESSERA_PC_LINK "-l:libtessera-report.so.1")
  configure_file(${CMAKE_SOURCE_DIR}/hosts/library/tessera-report.pc.in
                 ${CMAKE_BINARY_DIR}/dist/tessera-report.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/dist/tessera-report.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT runtime)
  # The Python module, for Debian's Python 3.
  install(FILES ${CMAKE_SOURCE_DIR}/python/tessera/__init__.py ${CMAKE_SOURCE_DIR}/python/tessera/_native.py
                ${CMAKE_SOURCE_DIR}/python/tessera/py.typed
          DESTINATION lib/python3/dist-packages/tessera COMPONENT runtime)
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
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz ${CMAKE_SOURCE_DIR}/dist/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The web host's page files, once the web host is part of the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/hosts/bridge/web)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/hosts/bridge/web/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tessera/web COMPONENT runtime)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/dist/tessera.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tessera COMPONENT runtime)
# The web host as a user service behind a loopback socket, shipped off:
# nothing enables it until the user does.
install(FILES ${CMAKE_SOURCE_DIR}/dist/tessera.socket ${CMAKE_SOURCE_DIR}/dist/tessera.service
        DESTINATION lib/systemd/user COMPONENT runtime)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
file(GLOB _guides ${CMAKE_SOURCE_DIR}/docs/*.md)
if(_guides)
  install(FILES ${_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/images)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()

# The Debian package (scripts/package makes it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessera)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TESSERA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show, print and make PDFs of line-command reports")
# The first line of the description is the summary; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tessera draws the reports a web server lays out as text, one drawing\ncommand per line, on the screen (as PNG), on CUPS printers and into PDF\nfiles with downloaded PDF attachments merged in. It can be scripted from\nthe command line and from trusted web pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binaries themselves; the private folder
# is named so that our own libraries are not looked for among the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# What no library shows: the metric-compatible faces for Arial, Times New
# Roman and Courier New, the font look-up, the document opener of --open,
# and libcurl and libcups, which are opened when first used rather than
# linked (the oldest versions with every function and option called).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-liberation2, fontconfig, xdg-utils, python3, libcurl4 (>= 7.85.0), libcups2 (>= 2.2)")
# The public library's shlibs entry, for packages built against it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
# The public library's linker cache entry comes from a trigger, not from
# maintainer scripts (which CPack would write, and which are then removed).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/dist/debian/strip_maintainer_scripts.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
