# The Debian package (CPack DEB), built by scripts/package.sh: one package "ledconf" with the
# programs, the three C libraries and their development files, and "ledconf-dbgsym" with the
# debug information split off the binaries.
set(LEDCONF_PKG_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Debian's own files in the package's doc folder: copyright, and the changelog compressed.
install(FILES ${LEDCONF_PKG_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND gzip -9 -n -c ${LEDCONF_PKG_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DEPENDS ${LEDCONF_PKG_DIR}/debian/changelog)
add_custom_target(kq_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(EXISTS ${LEDCONF_PKG_DIR}/debian/lintian-overrides)
  install(FILES ${LEDCONF_PKG_DIR}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ledconf)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ledconf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ledconf maintainers <ledconf@example.org>")
set(CPACK_PACKAGE_VENDOR "ledconf")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up toolkit for car-park barrier displays and cameras")
set(CPACK_PACKAGE_DESCRIPTION
  "Finds LED display and voice controllers, advertising boards and licence
plate cameras on the local network and drives them: a window program
(ledconf), a camera set-up tool (camdemo), a command line for scripting
(ledctl) and a simulated car park (parksim), with two small C libraries
for outside programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds for the binaries, plus a CJK font for the windows and
# setcap for the raw search helper's capability.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk, libcap2-bin")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${LEDCONF_PKG_DIR}/debian/postinst ${LEDCONF_PKG_DIR}/debian/prerm
  ${LEDCONF_PKG_DIR}/debian/postrm ${LEDCONF_PKG_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
