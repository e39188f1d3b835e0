# Installing and packaging: the desktop entry and metainfo are valid, an
# install into a scratch root has every file a desktop needs, and the Debian
# package names Tcl and Tk and its program starts.
file(GLOB pw_desktop_entries ${CMAKE_CURRENT_SOURCE_DIR}/data/*.desktop)
file(GLOB pw_metainfo_files ${CMAKE_CURRENT_SOURCE_DIR}/data/*.metainfo.xml)

add_test(NAME install_desktop_entry_valid COMMAND desktop-file-validate ${pw_desktop_entries})
set_tests_properties(install_desktop_entry_valid PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")

add_test(NAME install_metainfo_valid COMMAND appstreamcli validate --no-net ${pw_metainfo_files})
set_tests_properties(install_metainfo_valid PROPERTIES FAIL_REGULAR_EXPRESSION "(^|\n)[EW]: ")

add_test(NAME install_into_scratch_root
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install ${CMAKE_BINARY_DIR})
set_tests_properties(install_into_scratch_root PROPERTIES TIMEOUT 120)

add_test(NAME install_debian_package
         COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_LIST_DIR}/check_package ${CMAKE_BINARY_DIR})
set_tests_properties(install_debian_package PROPERTIES TIMEOUT 180)

# A fresh checkout's `make build` builds the program alone with GoogleTest and
# Google Benchmark hidden, and `make run` without a display says its one line.
# Needs root for its private mount namespace; skipped otherwise. Its build is a
# plain one, so the sanitizer run leaves it out.
if(NOT PW_SANITIZE)
  add_test(NAME install_fresh_checkout_build
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_fresh_build ${CMAKE_SOURCE_DIR})
  set_tests_properties(install_fresh_checkout_build PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)
endif()
