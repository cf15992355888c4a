# The tray's end-to-end tests. They need Debian's Python, which has the
# GObject bindings, ahead of any other on the path.
foreach(module test_sni_tray test_xembed_tray test_single_instance)
  add_test(NAME e2e.${module} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-e2e ${module})
  set_tests_properties(e2e.${module} PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "PATH=/usr/bin:$ENV{PATH};TALVO_APP=$<TARGET_FILE:talvo-pomodoro>")
endforeach()
