# What `cmake --install` puts where. The executable and its helpers (the Shortcuts runner, the
# web-process extension, bundle.json) live together in lib/zuroru, where the executable finds
# them beside itself; bin/zuroru is a link to it. The desktop integration goes to share.
set(ZURORU_LIBEXEC_DIR lib/zuroru)
set(ZURORU_RELEASE_DATE "2026-12-16" CACHE STRING "Date of this release (YYYY-MM-DD)")
set(ZURORU_PACKAGE_MAINTAINER "Vesk <support@vesk.ai>" CACHE STRING "Maintainer of the package")
# GTK names the window's class after the program name ("zuroru"), capitalised.
set(ZURORU_WM_CLASS Zuroru)
execute_process(COMMAND date -u -R -d "${ZURORU_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE ZURORU_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(_staged ${CMAKE_BINARY_DIR}/install)
# The desktop entry (its id is the application id) registers the link scheme. The build tree's
# copy starts the build tree's binary; the installed copy starts `zuroru` from the PATH.
set(ZURORU_EXEC ${CMAKE_BINARY_DIR}/zuroru)
configure_file(data/app.desktop.in ${CMAKE_BINARY_DIR}/${ZURORU_APP_ID}.desktop @ONLY)
set(ZURORU_EXEC zuroru)
configure_file(data/app.desktop.in ${_staged}/${ZURORU_APP_ID}.desktop @ONLY)
configure_file(data/metainfo.xml.in ${_staged}/${ZURORU_APP_ID}.metainfo.xml @ONLY)
configure_file(data/zuroru.1.in ${_staged}/zuroru.1 @ONLY)
configure_file(data/package/copyright.in ${_staged}/copyright @ONLY)
configure_file(data/package/changelog.in ${_staged}/changelog @ONLY)
file(MAKE_DIRECTORY ${_staged}/bin)
file(CREATE_LINK ../${ZURORU_LIBEXEC_DIR}/zuroru ${_staged}/bin/zuroru SYMBOLIC)

# Debian keeps manual pages and changelogs compressed, reproducibly (no name, no time stamp).
foreach(_file zuroru.1 changelog)
  add_custom_command(OUTPUT ${_staged}/${_file}.gz
    COMMAND gzip -9 -n -c ${_staged}/${_file} > ${_staged}/${_file}.gz
    DEPENDS ${_staged}/${_file} VERBATIM)
  list(APPEND _compressed ${_staged}/${_file}.gz)
endforeach()
add_custom_target(zuroru-install-data ALL DEPENDS ${_compressed})

install(TARGETS zuroru zuroru-shortcuts DESTINATION ${ZURORU_LIBEXEC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bundle.json DESTINATION ${ZURORU_LIBEXEC_DIR})
install(FILES ${_staged}/bin/zuroru DESTINATION bin)
install(FILES ${_staged}/${ZURORU_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${_staged}/${ZURORU_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES data/icons/zuroru.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${ZURORU_APP_ID}.svg)
foreach(_size 16 24 32 48 64 128 256 512)
  install(FILES data/icons/zuroru-${_size}.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps
    RENAME ${ZURORU_APP_ID}.png)
endforeach()
install(FILES ${_staged}/zuroru.1.gz DESTINATION share/man/man1)
install(FILES ${_staged}/copyright DESTINATION share/doc/zuroru)
install(FILES ${_staged}/changelog.gz DESTINATION share/doc/zuroru)

# Desktops find the handler of the link scheme through the desktop database (mimeinfo.cache),
# so a direct install refreshes it. Not inside a staging folder (DESTDIR) and not in the
# package (which installs only the default component): there the package manager's trigger
# does it.
install(CODE [[
  find_program(_zuroru_update_desktop_database update-desktop-database)
  if("$ENV{DESTDIR}" STREQUAL "" AND _zuroru_update_desktop_database)
    execute_process(COMMAND ${_zuroru_update_desktop_database} -q
      "${CMAKE_INSTALL_PREFIX}/share/applications")
  endif()
]] COMPONENT desktop-database)
