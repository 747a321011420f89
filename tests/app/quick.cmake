# The app model's Qt face offscreen (properties, signals, QML access) and the VPN client's
# announcements over a private session bus.
if(TARGET velmora_app_quick)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_quick_test NO_MAIN
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/quick/QuickMain.cpp
      ${CMAKE_CURRENT_LIST_DIR}/quick/QuickAppModelTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/quick/VPNRelayBusTest.cpp
    LIBS velmora_app_test_support velmora_app_quick velmora_app_quickplugin Qt6::Test)
endif()
