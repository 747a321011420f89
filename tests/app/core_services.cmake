find_package(ZLIB REQUIRED)
# The app core's services in plain C++: the blocklist updater with its manifest and unpacking,
# the prompt center and its texts, the notifier.
velmora_add_test(app_core_services_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BlocklistUnpackingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SignedManifestTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlocklistManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PromptCenterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotifierTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserAgentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AppCoreServicesTest.cpp
  LIBS velmora_app_test_support ZLIB::ZLIB)
