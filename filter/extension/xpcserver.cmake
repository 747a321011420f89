# The control-channel server: the app's six requests, the client list and the broadcasts.
add_library(velmora_xpc_server STATIC ${CMAKE_CURRENT_LIST_DIR}/ExtensionXPCServer.cpp)
target_link_libraries(velmora_xpc_server PUBLIC
  velmora_options velmora_model velmora_platform_base velmora_platform_channel)
