# velmora_platform_network: the dynamic store facade (rtnetlink, sysfs, the neighbour table),
# the interface address list and the path monitor (an rtnetlink subscription).
find_package(nlohmann_json 3.11 REQUIRED CONFIG)
add_library(velmora_platform_network STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DynamicStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxNetwork.cpp)
target_link_libraries(velmora_platform_network
  PUBLIC velmora_options nlohmann_json::nlohmann_json Threads::Threads)
