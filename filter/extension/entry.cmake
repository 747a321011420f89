# The VelmoraFilter executable, with its bundle info file beside it.
add_library(velmora_extension_process STATIC ${CMAKE_CURRENT_LIST_DIR}/ExtensionProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigurationFollower.cpp)
target_link_libraries(velmora_extension_process PUBLIC
  velmora_options velmora_core velmora_xpc_core velmora_dnsproxy velmora_contentfilter
  velmora_platform_flows velmora_platform_identity velmora_platform_network)

add_executable(VelmoraFilter ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(VelmoraFilter PRIVATE velmora_extension_process)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/VelmoraFilter.info.json.in [=[
{
  "CFBundleShortVersionString": "@PROJECT_VERSION@",
  "CFBundleVersion": "@VELMORA_BUILD_NUMBER@",
  "NetworkExtension": {"NEMachServiceName": "K8RW2TF417.net.velmoravpn.firewall.xpc"}
}
]=])
set(VELMORA_BUILD_NUMBER "1" CACHE STRING "The build number shown beside the version")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/VelmoraFilter.info.json.in
  ${CMAKE_CURRENT_BINARY_DIR}/VelmoraFilter.info.json @ONLY)
if(COMMAND velmora_sign_executables)
  velmora_sign_executables(VelmoraFilter)
endif()
