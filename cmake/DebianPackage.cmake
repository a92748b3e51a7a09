# The Debian package of quillon-cli, made by CPack from the install rules
# (cpack -G DEB in the build folder): the program, its manual page and bash
# completion, and the udev rule in /usr/lib/udev/rules.d, where a package's
# rules belong. The rule for a local install (/etc/udev/rules.d) is left out.
set(QUILLON_PACKAGE_MAINTAINER "Tessaline <quillon@tessaline.invalid>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tessaline)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# One package of the components a package carries.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL cli packaged_rule debian_files)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the program links (libudev1,
# libusb-1.0-0, the C and C++ runtimes) with the versions it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "firmware update tool for the Tessaline USB HID adapter")
# The summary is the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quillon-cli rewrites the 32 KB program memory of the adapter from the
firmware image built into it: it finds the adapter, asks one in normal mode
to restart in update mode, checks the image against the adapter, programs
it, verifies it and resets it. A udev rule lets the user at the seat reach
the adapter without root.")

# The files Debian asks of every package, in /usr/share/doc/quillon-cli: the
# copyright file in the machine-readable format, with the licence of LICENSE
# (Debian names the MIT licence's text Expat), and the changelog, dated
# from SOURCE_DATE_EPOCH when it is set, as the package's files are.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n\nCopyright[^\n]*\n\n(.*)\n$" "\\1" terms "${licence}")
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quillon

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
string(TIMESTAMP QUILLON_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in debian/changelog @ONLY)
add_custom_command(OUTPUT debian/changelog.gz
  COMMAND gzip -9n -c debian/changelog > debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(quillon_cli_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_dependencies(quillon-cli quillon_cli_changelog)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION share/doc/quillon-cli COMPONENT debian_files EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides RENAME quillon-cli
        DESTINATION share/lintian/overrides COMPONENT debian_files EXCLUDE_FROM_ALL)

include(CPack)
