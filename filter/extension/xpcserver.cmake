# The control-channel server: the app's six requests, the client list and the broadcasts.
add_library(velmora_xpc_server STATIC ${CMAKE_CURRENT_LIST_DIR}/ExtensionXPCServer.cpp)
target_link_libraries(velmora_xpc_server PUBLIC
  velmora_options velmora_model velmora_platform_base velmora_platform_channel)

# The server's view of FirewallCore (header only), for the VelmoraFilter program.
add_library(velmora_xpc_core INTERFACE)
target_link_libraries(velmora_xpc_core INTERFACE velmora_xpc_server velmora_core)
