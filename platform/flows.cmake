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

# The Linux hosts need the netfilter libraries (scripts/packages.txt); without them only the
# interfaces and the in-memory hosts are built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VELMORA_NETFILTER IMPORTED_TARGET libnetfilter_queue libnetfilter_conntrack libmnl)
endif()
if(VELMORA_NETFILTER_FOUND)
  add_library(velmora_platform_flows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PacketTuple.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketCreationHook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConnectionAccounting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConntrackRequest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QueuedConntrack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketOwnerCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketOwners.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetfilterCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetfilterContentFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RedirectLease.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinuxDNSProxy.cpp)
  target_link_libraries(velmora_platform_flows
    PUBLIC velmora_platform_filter_api velmora_options
    PRIVATE velmora_platform_identity velmora_platform_base PkgConfig::VELMORA_NETFILTER)
else()
  message(WARNING "libnetfilter-queue, libnetfilter-conntrack or libmnl missing: the Linux flow source is not built")
endif()
