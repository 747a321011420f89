# The content-filter provider that forwards every flow to the core.
add_library(velmora_contentfilter STATIC ${CMAKE_CURRENT_LIST_DIR}/FilterDataProvider.cpp)
target_link_libraries(velmora_contentfilter PUBLIC
  velmora_options velmora_platform_base velmora_platform_filter_api)
