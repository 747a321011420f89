# The Linux backends of the extension manager: systemd and polkit over a private dbus-daemon
# bus holding fakes of both, and the configuration file written directly or by the helper.
if(NOT TARGET velmora_app_quick OR NOT TARGET velmora-configure)
  return()
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS Core DBus Gui Qml Quick Widgets Network)
find_program(VELMORA_DBUS_DAEMON dbus-daemon)
velmora_add_test(app_linux_extension_backends NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinuxExtensionBackendsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/FakeSystemBus.cpp
          ${CMAKE_CURRENT_LIST_DIR}/support/QtTestMain.cpp
  LIBS velmora_app_quick velmora_app_test_support Qt6::DBus)
target_compile_definitions(app_linux_extension_backends PRIVATE
  VELMORA_DBUS_DAEMON="${VELMORA_DBUS_DAEMON}"
  VELMORA_CONFIGURE_EXE="$<TARGET_FILE:velmora-configure>")
add_dependencies(app_linux_extension_backends velmora-configure)
