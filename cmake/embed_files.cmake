# kestrune_embed_files(OUTPUT <file.cpp> FUNCTION <name> FILES <url-path>=<file>...)
# Generates a source holding the files Brotli-compressed, with the default
# password placeholder replaced; rerun whenever one of the files changes.
function(kestrune_embed_files)
  cmake_parse_arguments(EMBED "" "OUTPUT;FUNCTION" "FILES" ${ARGN})
  set(inputs)
  foreach(entry IN LISTS EMBED_FILES)
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    list(APPEND inputs "${file}")
  endforeach()
  add_custom_command(
    OUTPUT "${EMBED_OUTPUT}"
    COMMAND embed_files "${EMBED_OUTPUT}" "${EMBED_FUNCTION}" "@KESTRUNE_DEFAULT_PASSWORD@"
            "${KESTRUNE_DEFAULT_PASSWORD}" ${EMBED_FILES}
    DEPENDS embed_files ${inputs}
    COMMENT "Embedding ${EMBED_FUNCTION}"
    VERBATIM)
endfunction()
