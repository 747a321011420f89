# The flow source: the interfaces of the content filter and the DNS proxy with their in-memory
# hosts (velmora_platform_filter_api, no OS dependencies beyond libc), and the Linux hosts on
# netfilter (velmora_platform_flows).
add_library(velmora_platform_filter_api STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FilterFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryContentFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryDNSProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResolvedNames.cpp)
target_link_libraries(velmora_platform_filter_api PUBLIC velmora_options Threads::Threads)
