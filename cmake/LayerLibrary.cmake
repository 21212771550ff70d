# One static library per folder of src/, linked as docs/layers.md says. Includes are written
# from the src root ("base/Clock.h"), but no library gets src itself as an include directory:
# each one's include root in the build tree (build/layers/<library>/) holds a link to its own
# folder only. A file therefore sees its own folder and the folders its library links, and an
# include of any other folder does not compile.
#
#   zuroru_layer(<folder> [PUBLIC <folder>...] [PRIVATE <folder>...] [EXCLUDE <regex>])
#
# PUBLIC: folders the folder's headers include, so its users see them too. PRIVATE: folders
# only its sources include. EXCLUDE: sources under the folder that are not the library's. The
# library is zuroru_<folder> (zuroru_adapters, zuroru_pipewire and zuroru_shell under linux/).
# The table itself is cmake/Layers.cmake; tools/check-layers checks that its links give each
# folder what its row in docs/layers.md says.
set(ZURORU_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

function(zuroru_layer_library folder out)
  if(folder STREQUAL "linux/adapters")
    set(${out} zuroru_adapters PARENT_SCOPE)
  elseif(folder STREQUAL "linux/shell")
    set(${out} zuroru_shell PARENT_SCOPE)
  elseif(folder STREQUAL "linux/adapters/pipewire")
    set(${out} zuroru_pipewire PARENT_SCOPE)
  else()
    set(${out} zuroru_${folder} PARENT_SCOPE)
  endif()
endfunction()

function(zuroru_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "PUBLIC;PRIVATE")
  zuroru_layer_library(${folder} name)
  set(root ${ZURORU_LAYERS_DIR}/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  # A link to the folder, not copies of its files: new and edited headers need no new configure,
  # and the compiler's dependency lists follow the link to the real file.
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  set(links "")
  foreach(scope PUBLIC PRIVATE)
    foreach(dep IN LISTS arg_${scope})
      zuroru_layer_library(${dep} lib)
      target_link_libraries(${name} ${scope} ${lib})
      list(APPEND links ${lib})
    endforeach()
  endforeach()
  # What a source of this folder sees, for the probes that prove the boundary (tests/layers).
  set_target_properties(${name} PROPERTIES ZURORU_LAYER_LINKS "${links}")
endfunction()
