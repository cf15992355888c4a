# The tray's end-to-end tests. They need Debian's Python, which has the
# GObject bindings, ahead of any other on the path.
talvo_add_e2e_tests(
  TIMEOUT 300
  ENVIRONMENT "PATH=/usr/bin:$ENV{PATH}" "TALVO_APP=$<TARGET_FILE:talvo-pomodoro>"
  MODULES test_sni_tray test_xembed_tray test_single_instance)
