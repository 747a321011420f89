# velmora_glob_qml(VAR pattern...): the QML files of a module under the current source folder
# (relative paths, re-globbed when files come or go), each named in the module after its file.
function(velmora_glob_qml var)
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
  foreach(qml IN LISTS files)
    get_filename_component(name ${qml} NAME)
    set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()
