# murmel_embed_assets(<library> FOLDER <dir> FUNCTION <name> [DEPENDS <targets or files>...])
#
# A static library whose one generated source holds every file under <dir>,
# brotli-compressed, as the table returned by murmel::generated::<name>().
# Files present at configure time are tracked; a folder written by another
# target (the page build) names that target in DEPENDS.
function(murmel_embed_assets library)
  cmake_parse_arguments(E "" "FOLDER;FUNCTION" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${E_FOLDER}/*")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${library}_table.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND murmel-embed-assets ${E_FOLDER} ${output} ${E_FUNCTION}
    DEPENDS murmel-embed-assets ${files} ${E_DEPENDS}
    COMMENT "Embedding the pages of ${E_FOLDER}"
    VERBATIM)
  add_library(${library} STATIC ${output})
  target_link_libraries(${library} PUBLIC murmel_platform)
endfunction()
