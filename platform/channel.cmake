# The control channel between the app and the extension: frames, the Unix-domain socket
# transport with its event loop, the listener and the client side.
find_package(nlohmann_json 3 REQUIRED)

add_library(velmora_platform_channel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelWorkers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelListener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ConnectionQuota.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/PeerCheckQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/SocketHolders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ChannelClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ControlProtocol.cpp)
target_link_libraries(velmora_platform_channel
  PUBLIC velmora_options velmora_platform_base nlohmann_json::nlohmann_json Threads::Threads)

# The extension's requests and pushes on top of the client side, and the team peer check both
# ends use, and the app's check of the service, for the app, the extension and the tools.
add_library(velmora_channel_client STATIC
  ${CMAKE_CURRENT_LIST_DIR}/channel/FilterClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/TeamPeerCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel/ServiceServerCheck.cpp)
target_link_libraries(velmora_channel_client PUBLIC velmora_platform_channel velmora_platform_identity)
