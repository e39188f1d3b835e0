# `make install` and `make package`: the program, its desktop entry, its icon
# in every size and its AppStream metainfo, installed where desktops look for
# them; and a Debian package of the same files, built by CPack.
include(GNUInstallDirs)

include(${PROJECT_SOURCE_DIR}/cmake/icon_sizes.cmake)

# One id names the desktop entry, the icon and the metainfo.
set(PW_APP_ID app.pennywren.Pennywren)

install(TARGETS pennywren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${PW_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${PW_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/pennywren.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${PW_APP_ID}.svg)
# Every installed size, as data/icons/sizes names them (cmake/icon_sizes.cmake).
foreach(size ${PW_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/pennywren.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${PW_APP_ID}.png)
endforeach()

# The Debian package. Its dependencies are read from the binary by
# dpkg-shlibdeps (from dpkg-dev), so they name the Tcl and Tk runtime libraries.
set(PW_PACKAGE_MAINTAINER "Brackenfold <hello@pennywren.app>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pennywren)
set(CPACK_PACKAGE_VENDOR Brackenfold)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small note program that saves a formatted note by itself")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Pennywren keeps one rich-text note (bold, italic, underline, strike-through"
  "and three heading sizes) and saves it to a JSON file 300 ms after you stop"
  "typing. It has ten colour themes, a list of the notes in its data directory"
  "and an always-on-top scratch window for text that is never kept.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian sorts "~" before anything, so 0.3.0~alpha.0 comes before 0.3.0.
string(REPLACE "-" "~" PW_DEBIAN_VERSION "${PW_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PW_DEBIAN_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PW_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pennywren.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the program opens when it first needs them (spelling, PDF, pasted HTML) are no link that
# dpkg-shlibdeps can see; a dictionary lets spelling start in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libenchant-2-2, libcairo2, libpango-1.0-0, libpangocairo-1.0-0, libxml2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Without dpkg-shlibdeps CPack would quietly build a package that depends on
# nothing; this check, read by cpack itself, refuses to.
file(WRITE ${PROJECT_BINARY_DIR}/CPackProjectChecks.cmake [=[
find_program(PW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT PW_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is missing, so the package's dependencies cannot be found: "
                      "install dpkg-dev (apt-get install dpkg-dev) and run cpack again.")
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectChecks.cmake)
include(CPack)
