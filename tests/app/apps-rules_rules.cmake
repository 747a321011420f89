# The rules screen's presenters: the action tag, the visible list and its texts, the rule editor
# and the rules file.
if(TARGET velmora_screens_core)
  velmora_add_test(app_rules_presenters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RuleActionTagTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RulesListTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RulesFileTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RuleEditorTest.cpp
    LIBS velmora_screens_core velmora_app_test_support)
endif()

# The screen's Qt face over the model on the in-memory link, offscreen.
if(TARGET velmora_screens)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_rules_face NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RulesScreenFaceTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/QtTestMain.cpp
    LIBS velmora_screens velmora_app_test_support Qt6::Test)
endif()
