# The keyed row model every screen's lists sit on.
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_common_rows_test NO_MAIN
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/quick/QuickMain.cpp
      ${CMAKE_CURRENT_LIST_DIR}/common/KeyedRowsModelTest.cpp
    LIBS velmora_screens velmora_app_quickplugin Qt6::Test)
endif()
