# Reads the icon's sizes from data/icons/sizes, the one place they are
# written, into PW_ICON_SIZES (every installed size) and PW_WINDOW_ICON_SIZES
# (the window's own icon, largest first).
include_guard(GLOBAL)

set(PW_ICON_SIZES_FILE ${PROJECT_SOURCE_DIR}/data/icons/sizes)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PW_ICON_SIZES_FILE})

function(pw_read_icon_sizes kind out)
  file(STRINGS ${PW_ICON_SIZES_FILE} line REGEX "^${kind}( |$)")
  string(REGEX REPLACE "^${kind} *" "" line "${line}")
  string(REGEX REPLACE " +" ";" sizes "${line}")
  if(NOT sizes)
    message(FATAL_ERROR "${PW_ICON_SIZES_FILE} names no ${kind} sizes")
  endif()
  set(${out} ${sizes} PARENT_SCOPE)
endfunction()

pw_read_icon_sizes(installed PW_ICON_SIZES)
pw_read_icon_sizes(window PW_WINDOW_ICON_SIZES)
foreach(size ${PW_WINDOW_ICON_SIZES})
  if(NOT size IN_LIST PW_ICON_SIZES)
    message(FATAL_ERROR "${PW_ICON_SIZES_FILE}: window size ${size} is not an installed size")
  endif()
endforeach()
