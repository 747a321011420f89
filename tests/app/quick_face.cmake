# The Qt face's platform pieces, offscreen.
if(TARGET velmora_app_quick)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  velmora_add_test(app_quick_face_test NO_MAIN
    SOURCES QuickFaceTest.cpp
    LIBS velmora_app_quick Qt6::Test)
endif()
