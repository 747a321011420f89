# The DNS proxy and its UDP and TCP sessions.
add_library(velmora_dnsproxy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DNSUpstreamQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DNSSessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DNSProxyProvider.cpp)
target_link_libraries(velmora_dnsproxy PUBLIC
  velmora_options velmora_engine velmora_platform_base velmora_platform_filter_api
  velmora_platform_upstream)
