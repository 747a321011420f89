# velmora_engine: the decision engine, addresses and host names, rule validation, the essential
# services, the tunnel interface names and the DNS wire helpers. Pure code: it needs only the
# shared model, so the app links it too.
add_library(velmora_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DNSBypass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DNSWire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EssentialServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlowNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IPAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreparedPolicy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RuleMatching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RuleValidation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnicodeText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UntilText.cpp)
target_link_libraries(velmora_engine PUBLIC velmora_options velmora_model)
