# Install rules and the Debian package.
#
#   bin/tessera, bin/tessera-regsvr
#   lib/<multiarch>/tessera/   the in-process servers and the libraries they
#                              share: private to the product, found through
#                              run paths relative to each file ($ORIGIN)
#   share/tessera/web/         tessera.js and the example page of the web host
#   share/doc/tessera/         README and the guides
#   share/man/man1/tessera.1, share/bash-completion/completions/tessera
#   lib/systemd/user/tessera.socket, tessera.service (the web host, off)
#
# Headers are not installed: the libraries are reached only through the
# class registry and the automation layer, never linked by other programs.
include(GNUInstallDirs)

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

# The web host's page files, once the web host is part of the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/hosts/bridge/web)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/hosts/bridge/web/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tessera/web COMPONENT runtime)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/dist/tessera.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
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
set(CPACK_PACKAGE_CONTACT "Tessera developers <tessera@localhost>")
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
# Roman and Courier New, the font look-up, and the document opener of --open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fontconfig, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
