# velmora_stores: the data directory, the policy store, the app registry, the history
# store on SQLite and the installed DNS blocklists.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
add_library(velmora_stores STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AppRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlocklistText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DNSBlocklists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DomainHashSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryTotalsCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LikePattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PolicyStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SQLite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreFiles.cpp)
target_link_libraries(velmora_stores
  PUBLIC velmora_options velmora_model velmora_engine velmora_platform_base
  PRIVATE PkgConfig::SQLITE3)
