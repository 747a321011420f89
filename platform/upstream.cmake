add_library(velmora_platform_upstream STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LinuxUpstreamConnection.cpp)
target_link_libraries(velmora_platform_upstream PUBLIC velmora_options Threads::Threads)
