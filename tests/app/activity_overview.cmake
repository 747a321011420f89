# The overview: its presenters (destination groups, the review list, the texts of both styles,
# the navigation its controls lead to) and its Qt face with the row-updated lists.
if(TARGET velmora_screens_core)
  velmora_add_test(app_activity_overview_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/activity/DestinationGroupsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/ReviewListTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/OverviewTextsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/SignalOverviewTextsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/OverviewActionsTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)
endif()
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_activity_overview_face_test NO_MAIN
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/quick/QuickMain.cpp
      ${CMAKE_CURRENT_LIST_DIR}/activity/OverviewFaceTest.cpp
    LIBS velmora_screens velmora_app_quickplugin velmora_app_test_support velmora_platform_base Qt6::Test)
endif()
