# The shell's presenters: banner choice, navigation texts, tray and popover.
if(TARGET velmora_shell_core)
  velmora_add_test(app_shell_presenters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/ShellBannerTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/shell/ShellNavigationTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/shell/PopoverPresenterTest.cpp
    LIBS velmora_shell_core velmora_app_test_support)
endif()
