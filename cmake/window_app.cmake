# The program a user runs: the window application with the page embedded.
kestrune_embed_files(OUTPUT ${PROJECT_BINARY_DIR}/generated/page_files.cpp FUNCTION page_files
  FILES /index.html=${PROJECT_SOURCE_DIR}/ui/index.html
        /app.js=${PROJECT_SOURCE_DIR}/ui/app.js
        /app.css=${PROJECT_SOURCE_DIR}/ui/app.css)

# An object library so the window tests can embed the very same page.
add_library(kestrune_page OBJECT ${PROJECT_BINARY_DIR}/generated/page_files.cpp)
target_link_libraries(kestrune_page PRIVATE kestrune_core_headers)

# The window with the page, loaded by the program only when it opens a window
# (app/window_module.hpp): the self-test never loads GTK and WebKitGTK. Only
# its entry function is exported. It holds no core: every core function and
# every piece of the core's state it uses is the program's one copy, found
# when the program loads it.
add_library(kestrune_window MODULE src/window/window_entry.cpp
  $<TARGET_OBJECTS:kestrune_page> $<TARGET_OBJECTS:kestrune_icon>)
set_target_properties(kestrune_window PROPERTIES PREFIX ""
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(kestrune_window PRIVATE kestrune_shell_objects)

# The module travels inside the program, without its debugging data.
set(window_image ${PROJECT_BINARY_DIR}/generated/kestrune_window.image)
add_custom_command(OUTPUT ${window_image}
  COMMAND ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:kestrune_window> ${window_image}
  DEPENDS kestrune_window
  COMMENT "Stripping the window module for embedding" VERBATIM)
set(window_image_source ${PROJECT_BINARY_DIR}/generated/window_module_image.cpp)
configure_file(cmake/window_module_image.cpp.in ${window_image_source} @ONLY)
set_source_files_properties(${window_image_source} PROPERTIES OBJECT_DEPENDS ${window_image})

add_executable(kestrune src/app/main.cpp ${window_image_source} ${window_image})
# The whole core, its symbols exported for the window module.
target_link_libraries(kestrune PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,kestrune_core>")
target_link_options(kestrune PRIVATE
  "LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/core_exports.list")
set_property(TARGET kestrune APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/core_exports.list)

install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES config/icons/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME kestrune.png)
install(FILES config/kestrune.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
