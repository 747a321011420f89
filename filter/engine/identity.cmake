# velmora_physical_network: the physical network's identity, read through the dynamic store
# interface only, so the app links it as well.
add_library(velmora_physical_network STATIC ${CMAKE_CURRENT_LIST_DIR}/PhysicalNetwork.cpp)
target_link_libraries(velmora_physical_network
  PUBLIC velmora_options velmora_model velmora_engine velmora_platform_network)

# velmora_identity: app identity from code identity, and the VPN interface monitor.
add_library(velmora_identity STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AppIdentityResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VPNMonitor.cpp)
target_link_libraries(velmora_identity
  PUBLIC velmora_options velmora_model velmora_engine velmora_physical_network
         velmora_platform_identity velmora_platform_network velmora_platform_base)
