# What `cmake --install` puts where on Linux, and the Debian package made of
# it (`make deb`).
include(GNUInstallDirs)
set(VOGGLE_ID com.kelvadrin.Voggle)

install(TARGETS voggle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${VOGGLE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${VOGGLE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/voggle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The GNOME Shell extension that tells the program where the pointer is in a
# Wayland session: one for GNOME 43 and 44, one (ES modules) for 45 on, each
# its own head and tail around the same service. A component of its own, so
# that the tests can install just it.
foreach(uuid voggle-pointer-43@kelvadrin.com voggle-pointer@kelvadrin.com)
  set(from ${CMAKE_CURRENT_SOURCE_DIR}/data/gnome-shell)
  set(to ${CMAKE_CURRENT_BINARY_DIR}/gnome-shell/${uuid})
  add_custom_command(OUTPUT ${to}/extension.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${to}
    COMMAND ${CMAKE_COMMAND} -E cat ${from}/${uuid}/head.js ${from}/pointer-service.js ${from}/${uuid}/tail.js
      > ${to}/extension.js
    DEPENDS ${from}/${uuid}/head.js ${from}/pointer-service.js ${from}/${uuid}/tail.js VERBATIM)
  list(APPEND VOGGLE_EXTENSION_FILES ${to}/extension.js)
  install(FILES ${to}/extension.js ${from}/${uuid}/metadata.json
    DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${uuid} COMPONENT gnome-shell-extension)
endforeach()
add_custom_target(voggle_gnome_extension ALL DEPENDS ${VOGGLE_EXTENSION_FILES})

# Manual pages and the changelog go compressed, without a time stamp, so
# that the same sources give the same package.
find_program(GZIP gzip REQUIRED)
set(VOGGLE_GZ ${CMAKE_CURRENT_BINARY_DIR}/gz)
foreach(pair "data/voggle.1|voggle.1.gz" "data/debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${VOGGLE_GZ}/${to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VOGGLE_GZ}
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${from} > ${VOGGLE_GZ}/${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND VOGGLE_GZ_FILES ${VOGGLE_GZ}/${to})
endforeach()
add_custom_target(voggle_gz ALL DEPENDS ${VOGGLE_GZ_FILES})
install(FILES ${VOGGLE_GZ}/voggle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(VOGGLE_PACKAGE)
  set(VOGGLE_ICONS ${CMAKE_CURRENT_BINARY_DIR}/icons)
  add_custom_command(OUTPUT ${VOGGLE_ICONS}/256x256/apps/voggle.png
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/make_icons.sh png ${VOGGLE_ICONS}
    DEPENDS scripts/make_icons.sh VERBATIM)
  add_custom_target(voggle_icons ALL DEPENDS ${VOGGLE_ICONS}/256x256/apps/voggle.png)
  install(DIRECTORY ${VOGGLE_ICONS}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES data/debian/copyright ${VOGGLE_GZ}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME voggle)
  set(CPACK_PACKAGE_VENDOR Kelvadrin)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two eyes that follow the mouse pointer")
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
      "Two eyes in a window cut to their shape, always on top of other windows,"
      "whose pupils follow the mouse pointer wherever it is on the screen. Press"
      "any mouse button on the eyes to drag them; they come back where they were"
      "left at the next start.")
  set(CPACK_PACKAGE_CONTACT "Voggle maintainers <maintainers@users.noreply.c-seed-ec65a1f0.example>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)  # games wants its programs in /usr/games
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the libraries the program is linked with.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded only when a report box is shown, and under XWayland, so no link
  # says so.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxft2, libxrandr2, libsystemd0")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)
endif()
