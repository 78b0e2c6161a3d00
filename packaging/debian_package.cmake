# The Debian package: CPack's DEB generator over the project's install rules.
# scripts/package.sh runs it on an already built tree.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestra)
set(CPACK_PACKAGE_VENDOR "The KESTRA developers")
set(CPACK_PACKAGE_CONTACT "${KESTRA_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator program for a motor drive on an RS-232 line")
set(CPACK_PACKAGE_DESCRIPTION
"KESTRA operates a variable-frequency motor drive whose microcontroller is
reached over a serial line at 2400 baud, one byte at a time. A control panel
switches the drive on, shows its status, current and temperature, sets its
parameters with sliders and shows what the drive read back, and reads and
writes any register. A cycle window repeats a four-phase speed profile.
.
The package also holds kestra-drive-sim, a simulated drive on a
pseudo-terminal for trying the program without hardware.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link come from dpkg-shlibdeps. What is found
# at run time is named here: Qt's display plugins (without them no window
# opens) and the Liberation fonts the windows are laid out in (Liberation
# Sans and Sans Narrow, with the metrics of the faces the layouts were made
# for; another face may not fit the fixed control sizes).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
