# The extension manager's algorithms over scriptable service and configuration backends.
velmora_add_test(app_extension_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtensionManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/InstallLocationTest.cpp
  LIBS velmora_app_test_support)
