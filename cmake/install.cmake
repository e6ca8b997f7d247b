# What `cmake --install` puts in place, and the Debian package `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(installed_programs vesperal make-sample-lord dump-players)
if(TARGET vespinst)
  list(APPEND installed_programs vespinst)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program ${installed_programs})
  install(FILES ${CMAKE_SOURCE_DIR}/doc/man/${program}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/doc/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The release, for the sysop to copy into a LORD directory and install from there.
install(PROGRAMS ${release_dir}/VESPINST.EXE ${release_dir}/VESPZIP.EXE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vesperal/release)
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/vesperal-node1.socket
              ${CMAKE_SOURCE_DIR}/doc/examples/vesperal-node1@.service
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/doc/examples/socat-node.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME vesperal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Duskhaven Church, a door for the BBS game LORD")
set(CPACK_PACKAGE_CONTACT "Duskhaven Church maintainers <sysop@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, zlib1g")
endif()
include(CPack)
