# `cpack` (in the build folder) builds a Debian package from the install rules. Its library
# dependencies come from dpkg-shlibdeps; the desktop database and icon cache are refreshed by
# the file triggers of the packages that own them, so the package has no maintainer scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuroru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The default component only: the refresh of the desktop database is the trigger's job here.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_CONTACT "${ZURORU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZURORU_BASE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs, not libraries, so dpkg-shlibdeps cannot find them: the web engine runs its page
# processes inside bwrap, with xdg-dbus-proxy between them and the session's buses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Not libraries, but what the features use at run time: the keyring keeps the session token,
# ImageMagick takes screenshots, the icon theme holds the icon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets, imagemagick, hicolor-icon-theme")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the Vesk assistant")
# The summary above is its first line; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${ZURORU_DISPLAY_NAME} shows the Vesk chat in a desktop window, keeps the user
signed in with the desktop keyring, announces new answers with notifications
and opens zuroru: links.

While the user allows it, the assistant can act on this computer
(notifications, clipboard, links, files outside secret-bearing places,
screenshots), and every action is logged. The commands zuroru ask and
zuroru send ask the assistant from a terminal.")
# A build with the main-thread checks is a test build: cpack refuses it unless
# ZURORU_PACKAGE_CHECK is set (tools/check-package checks the packaging rules on that build).
set(CPACK_ZURORU_THREAD_CHECKS ${ZURORU_THREAD_CHECKS})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageGuard.cmake)
include(CPack)
