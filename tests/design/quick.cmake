# Qt Quick tests of the design module: offscreen, software-drawn, with their own main.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test QuickControls2)
velmora_add_test(design_quick_test NO_MAIN
  SOURCES QuickMain.cpp QuickHarness.cpp QuickThemeTest.cpp ComponentsTest.cpp ResourcesTest.cpp
    ControlsTest.cpp
  LIBS velmora_design velmora_designplugin Qt6::Test Qt6::QuickControls2)

velmora_add_test(design_gallery_test NO_MAIN
  SOURCES QuickMain.cpp QuickHarness.cpp GalleryTest.cpp
  LIBS velmora_design velmora_designplugin Qt6::Test Qt6::QuickControls2)
qt_add_resources(design_gallery_test design_gallery PREFIX "/gallery" FILES Gallery.qml GalleryControls.qml GalleryWindow.qml)
target_compile_definitions(design_gallery_test PRIVATE
  VELMORA_GALLERY_DIR="${CMAKE_CURRENT_BINARY_DIR}/gallery")
