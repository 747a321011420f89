# velmora_platform_base: dispatch queues and timers, clocks, the logger, whole-file
# operations and their watch, process facts, the bundle info file and the service's
# configuration file.
find_package(nlohmann_json REQUIRED)
add_library(velmora_platform_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BundleInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectoryHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LargeBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxFileWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManualDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceConfiguration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemDispatcher.cpp)
target_link_libraries(velmora_platform_base
  PUBLIC velmora_options Threads::Threads
  PRIVATE nlohmann_json::nlohmann_json)
