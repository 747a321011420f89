# The live connections screen's presenters: listing, grouping, rows, headers, the detail pane,
# the list's row operations and the actions that reach the app model.
if(TARGET velmora_screens_core)
  velmora_add_test(app_activity_connections_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionsViewTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionRowLookTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionDetailsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionsListPlanTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionsCommandsTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)
endif()

# The list model and the detail pane's face over a live model, without a window.
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_activity_connections_quick_test NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity/ConnectionsListModelTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/QtTestMain.cpp
    LIBS velmora_screens velmora_app_test_support velmora_platform_base Qt6::Test)
endif()
