# The shell's presenters: banner choice, navigation texts, tray and popover.
if(TARGET velmora_shell_core)
  velmora_add_test(app_shell_presenters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/ShellBannerTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/shell/ShellNavigationTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/shell/PopoverPresenterTest.cpp
    LIBS velmora_shell_core velmora_app_test_support)
endif()

# The screenshot run: the windows under a real X server (a private Xvfb when the machine has
# one), PNGs in the build tree's tests/screens.
if(TARGET velmora_shell)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # Every screen group adds its own captures as another .cpp in screens/.
  file(GLOB VELMORA_SCREEN_RUN_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/screens/*.cpp)
  add_executable(app_shell_windows ${VELMORA_SCREEN_RUN_SOURCES})
  target_link_libraries(app_shell_windows PRIVATE velmora_options velmora_shell velmora_shellplugin
    velmora_app_test_support velmora_platform_base Qt6::Test GTest::gtest)
  add_test(NAME app_shell_windows
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-display.sh $<TARGET_FILE:app_shell_windows>)
  set_tests_properties(app_shell_windows PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "VELMORA_SCREENS_DIR=${CMAKE_BINARY_DIR}/tests/screens;")
endif()
