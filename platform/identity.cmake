# Code identity of processes and files (in place of code signing), its crypto helpers and the
# build's own signing of its executables.
include(GNUInstallDirs)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3.11 REQUIRED CONFIG)

set(VELMORA_MAKER_PUBLIC_KEY "" CACHE STRING
    "The maker's Ed25519 public key (64 hex digits) that vouches for the team's executables")
option(VELMORA_RELEASE_BUILD "Trust only the maker's key (no key of the build tree's own)" OFF)
set(VELMORA_INSTALLED_TRUST_DIR "${CMAKE_INSTALL_FULL_DATADIR}/velmoravpn/trust")
set(VELMORA_DEV_TRUST_DIR "${CMAKE_BINARY_DIR}/trust" CACHE INTERNAL "Manifests signed by the build tree")
set(VELMORA_DEV_KEY_FILE "${CMAKE_BINARY_DIR}/trust-key/dev-signing-key.hex" CACHE INTERNAL "The build tree's own signing key")
if(VELMORA_RELEASE_BUILD AND NOT VELMORA_MAKER_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
  message(WARNING "VELMORA_RELEASE_BUILD without VELMORA_MAKER_PUBLIC_KEY: no program counts as the maker's")
endif()

add_library(velmora_platform_crypto STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Crypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrustManifest.cpp)
target_link_libraries(velmora_platform_crypto
  PUBLIC velmora_options velmora_platform_base OpenSSL::Crypto nlohmann_json::nlohmann_json)

add_executable(velmora_trust_tool ${CMAKE_CURRENT_LIST_DIR}/TrustTool.cpp)
target_link_libraries(velmora_trust_tool PRIVATE velmora_platform_crypto)

add_library(velmora_platform_identity STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AuditToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodeIdentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodeRequirement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxCodeIdentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinuxTrustDefaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppBundle.cpp)
target_link_libraries(velmora_platform_identity PUBLIC velmora_options velmora_platform_crypto)
target_compile_definitions(velmora_platform_identity PRIVATE
  VELMORA_MAKER_PUBLIC_KEY="${VELMORA_MAKER_PUBLIC_KEY}"
  VELMORA_INSTALLED_TRUST_DIR="${VELMORA_INSTALLED_TRUST_DIR}"
  VELMORA_DEV_TRUST_DIR="${VELMORA_DEV_TRUST_DIR}")

if(VELMORA_RELEASE_BUILD)
  target_compile_definitions(velmora_platform_identity PRIVATE VELMORA_RELEASE_BUILD=1)
else()
  # The build tree's own key: made once, kept across builds, never part of the sources.
  set(_velmora_key_header "${CMAKE_BINARY_DIR}/generated/platform/DevTrustKey.hpp")
  add_custom_command(
    OUTPUT ${_velmora_key_header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/trust-key ${VELMORA_DEV_TRUST_DIR}
            ${CMAKE_BINARY_DIR}/generated/platform
    COMMAND velmora_trust_tool keygen ${VELMORA_DEV_KEY_FILE} ${_velmora_key_header}
    DEPENDS velmora_trust_tool
    COMMENT "Development signing key"
    VERBATIM)
  add_custom_target(velmora_dev_trust_key DEPENDS ${_velmora_key_header})
  target_sources(velmora_platform_identity PRIVATE ${_velmora_key_header})
  target_include_directories(velmora_platform_identity PRIVATE ${CMAKE_BINARY_DIR}/generated)
  add_dependencies(velmora_platform_identity velmora_dev_trust_key)
endif()

# velmora_sign_executables(target...): after each build of a target, list its executable in a
# manifest signed with the build tree's key under the maker's team (kTeamIdentifier), so that the development
# build's own programs pass the team requirement. The signing identifier is the target's
# VELMORA_SIGNING_ID property, else its name. A release build signs nothing here: the maker
# signs the released executables with the maker's key.
function(velmora_sign_executables)
  if(VELMORA_RELEASE_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(id ${target} VELMORA_SIGNING_ID)
    if(NOT id)
      set(id ${target})
    endif()
    add_dependencies(${target} velmora_dev_trust_key velmora_trust_tool)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND velmora_trust_tool sign ${VELMORA_DEV_KEY_FILE}
              ${VELMORA_DEV_TRUST_DIR}/${target}.manifest.json
              ${id}=$<TARGET_FILE:${target}>
      VERBATIM)
  endforeach()
endfunction()
