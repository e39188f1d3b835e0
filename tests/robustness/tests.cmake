# Robustness tests that drive the built program from outside.

# Writes the big starting note and judges the note file a killed program left behind.
add_executable(note_versions tests/robustness/note_versions.cc)
target_link_libraries(note_versions PRIVATE pw_core)
# Kills the program a random moment after it has begun writing a temporary file.
add_executable(kill_on_write tests/robustness/kill_on_write.cc)
target_link_libraries(kill_on_write PRIVATE pw_core)

# SIGKILL at random moments while a note of a few MiB is saved again and again.
add_test(NAME robustness_kill_mid_save
         COMMAND ${WITH_XVFB} ${CMAKE_CURRENT_SOURCE_DIR}/tests/robustness/kill_mid_save
                 $<TARGET_FILE:pennywren> $<TARGET_FILE:note_versions> $<TARGET_FILE:kill_on_write>)
set_tests_properties(robustness_kill_mid_save PROPERTIES TIMEOUT 420)
