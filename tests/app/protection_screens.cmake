# The protection screens' presenters: DNS filtering with the own lists and the recent lookups,
# the networks screen with the profile editor, and the VPN screen.
if(TARGET velmora_screens_core)
  velmora_add_test(app_protection_screens
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/protection/DNSListsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/protection/DNSScreenTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/protection/NetworksScreenTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/protection/VPNScreenTest.cpp
    LIBS velmora_screens_core velmora_app_test_support velmora_platform_base)
endif()
