# The history screen's presenter and its CSV export: texts, loads, the generation guard, the
# delete and the export on the in-memory link; and a 100,000-event export read back by
# Python's csv module.
if(TARGET velmora_screens_core)
  velmora_add_test(app_history_screen
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/history-settings/HistoryCSVTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/history-settings/HistoryScreenTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)

  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_executable(app_history_csv_writer
      ${CMAKE_CURRENT_LIST_DIR}/history-settings/HistoryCSVRoundTrip.cpp)
    target_link_libraries(app_history_csv_writer PRIVATE velmora_options velmora_screens_core)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/history-csv-round-trip)
    file(MAKE_DIRECTORY ${work})
    add_test(NAME app_history_csv_python_round_trip
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/history-settings/csv_round_trip.py
              $<TARGET_FILE:app_history_csv_writer> ${work})
  endif()
endif()

# The screen's Qt face offscreen: its list models and the export's file.
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_history_face NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/quick/QuickMain.cpp
            ${CMAKE_CURRENT_LIST_DIR}/history-settings/HistoryFaceTest.cpp
    LIBS velmora_app_test_support velmora_screens velmora_app_quickplugin Qt6::Test)
endif()
