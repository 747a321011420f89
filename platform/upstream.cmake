add_library(velmora_platform_upstream STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LinuxUpstreamConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxUpstreamDatagramPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryUpstreamDatagramPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpstreamLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpstreamQueryTable.cpp)
target_link_libraries(velmora_platform_upstream PUBLIC velmora_options Threads::Threads)
