# The settings screen, its recovery card and the first-run flow, as plain C++ over the app
# model with the in-memory link and the scriptable extension manager.
if(TARGET velmora_screens_core)
  velmora_add_test(app_settings_onboarding
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/history-settings/SettingsTextsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/history-settings/SettingsPresenterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/history-settings/RecoveryTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/history-settings/OnboardingFlowTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)
endif()
