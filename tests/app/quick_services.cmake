# The app core's Qt face: the portal over QNetworkAccessManager against a local HTTPS server,
# notices over D-Bus against a fake server on a private bus, and the prompt panel offscreen.
if(NOT TARGET velmora_app_quick)
  return()
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS Test DBus Network)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
velmora_add_test(app_quick_services_test NO_MAIN
  SOURCES
    ${PROJECT_SOURCE_DIR}/tests/design/QuickMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlocklistDownloadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DBusNotifierTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PromptPanelTest.cpp
  LIBS velmora_app_test_support velmora_app_quick velmora_app_quickplugin velmora_design
       velmora_designplugin Qt6::Test Qt6::DBus Qt6::Network OpenSSL::Crypto ZLIB::ZLIB)
set_target_properties(app_quick_services_test PROPERTIES AUTOMOC ON)
target_compile_definitions(app_quick_services_test PRIVATE VELMORA_QUICK_TEST_APP_MODULE=1)
