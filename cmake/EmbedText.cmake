# Embeds text files (the page scripts) into a generated C++ source: one function, named by the
# caller, returns each file's text by its file name. Each folder with scripts gets a table of its
# own, compiled into that folder's library. Regenerated whenever one of the files changes.
#   zuroru_embed_text(<output> FUNCTION <name> FILES <file>...)
function(zuroru_embed_text output)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FUNCTION" "FILES")
  set(body "// Generated from the files below by cmake/EmbedText.cmake; do not edit.\n")
  string(APPEND body "#include <string_view>\n\nnamespace zuroru {\n\n")
  string(APPEND body "std::string_view ${arg_FUNCTION}(std::string_view name) {\n")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(name ${file} NAME)
    file(READ ${file} text)
    string(FIND "${text}" ")ZURORU_TEXT\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the raw-string delimiter")
    endif()
    string(APPEND body "    if (name == \"${name}\") return R\"ZURORU_TEXT(${text})ZURORU_TEXT\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endforeach()
  string(APPEND body "    return {};\n}\n\n}  // namespace zuroru\n")
  # Copied only when different, so an unchanged text does not rebuild anything.
  file(WRITE ${output}.new "${body}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()

# The scripts of src/<folder>/scripts/ as a table in <library>, read by <function>(name).
function(zuroru_embed_scripts library folder function)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/scripts/*.js)
  set(table ${CMAKE_BINARY_DIR}/generated/${folder}/EmbeddedText.cpp)
  zuroru_embed_text(${table} FUNCTION ${function} FILES ${scripts})
  target_sources(${library} PRIVATE ${table})
endfunction()
