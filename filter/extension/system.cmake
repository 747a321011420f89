# The service's configuration: the helper that alone writes the file for an installed service,
# the systemd unit and the polkit policy that authorises the helper, and their installation.
include(GNUInstallDirs)

add_executable(velmora-configure ${CMAKE_CURRENT_LIST_DIR}/ConfigureHelper.cpp)
target_link_libraries(velmora-configure PRIVATE velmora_options velmora_platform_base)

set(VELMORA_FILTER_INSTALLED_EXE ${CMAKE_INSTALL_FULL_BINDIR}/VelmoraFilter)
set(VELMORA_CONFIGURE_INSTALLED_EXE ${CMAKE_INSTALL_FULL_LIBEXECDIR}/velmora-configure)
configure_file(${CMAKE_CURRENT_LIST_DIR}/system/velmora-filter.service.in
  ${CMAKE_CURRENT_BINARY_DIR}/velmora-filter.service @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/system/net.velmoravpn.firewall.policy.in
  ${CMAKE_CURRENT_BINARY_DIR}/net.velmoravpn.firewall.policy @ONLY)

install(TARGETS VelmoraFilter DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VelmoraFilter.info.json DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmora-configure DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velmora-filter.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/net.velmoravpn.firewall.policy
  DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
