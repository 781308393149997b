# Run by CPack after the package is made (CPACK_POST_BUILD_SCRIPTS): CPack
# writes postinst and postrm scripts that call ldconfig by hand whenever a
# library lies below /usr/lib; the package's ldconfig trigger (dist/debian/
# triggers) does that job, so the package is rebuilt without them.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  set(_tree "${_deb}.tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND dpkg-deb -R "${_deb}" "${_tree}" RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "dpkg-deb -R ${_deb} failed")
  endif()
  file(REMOVE "${_tree}/DEBIAN/postinst" "${_tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${_tree}" "${_deb}" RESULT_VARIABLE _failed
                  OUTPUT_QUIET)
  file(REMOVE_RECURSE "${_tree}")
  if(_failed)
    message(FATAL_ERROR "dpkg-deb -b ${_deb} failed")
  endif()
endforeach()
