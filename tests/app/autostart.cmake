# Opening at login: the XDG autostart entry, in a temporary folder.
if(TARGET velmora_app_quick)
  velmora_add_test(app_autostart_test SOURCES XdgAutostartTest.cpp LIBS velmora_app_quick)
endif()
