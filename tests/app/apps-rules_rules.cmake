# The rules screen's presenters: the action tag, the visible list and its texts, the rule editor
# and the rules file.
if(TARGET velmora_screens_core)
  velmora_add_test(app_rules_presenters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/apps-rules/RuleActionTagTest.cpp
    LIBS velmora_screens_core velmora_app_test_support)
endif()
