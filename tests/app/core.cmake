# The app model's core on the manual dispatcher with the in-memory link: labels, derived views,
# the live mirror, throughput, hints, commands and toasts, start-up and the connection's life.
velmora_add_test(app_model_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModelLabelsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DerivedViewsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveMirrorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HintsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LifecycleTest.cpp
  LIBS velmora_app_test_support velmora_platform_base)
