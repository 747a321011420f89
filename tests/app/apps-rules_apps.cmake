# The apps screen's and the app detail's presenters, the detail's history load, and their Qt
# faces with the lists they update by rows.
if(TARGET velmora_screens_core)
  velmora_add_test(app_apps_presenters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/apps-rules/AppsListTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/AppDetailTextsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/AppDetailActionsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/AppHistoryLoadTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)
endif()
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_apps_faces NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/apps-rules/AppsFacesTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/QtTestMain.cpp
    LIBS velmora_screens velmora_app_test_support velmora_platform_base Qt6::Test)
endif()
