# The program a user runs: the window application with the page embedded.
kestrune_embed_files(OUTPUT ${PROJECT_BINARY_DIR}/generated/page_files.cpp FUNCTION page_files
  FILES /index.html=${PROJECT_SOURCE_DIR}/ui/index.html
        /app.js=${PROJECT_SOURCE_DIR}/ui/app.js
        /app.css=${PROJECT_SOURCE_DIR}/ui/app.css)

# An object library so the window tests can embed the very same page.
add_library(kestrune_page OBJECT ${PROJECT_BINARY_DIR}/generated/page_files.cpp)
target_link_libraries(kestrune_page PRIVATE kestrune_core)

# The window with the page, loaded by the program only when it opens a window
# (app/window_module.hpp): the self-test never loads GTK and WebKitGTK. Only
# its entry function is exported; the core inside it is its own copy.
add_library(kestrune_window MODULE src/window/window_entry.cpp
  $<TARGET_OBJECTS:kestrune_page> $<TARGET_OBJECTS:kestrune_icon>)
set_target_properties(kestrune_window PROPERTIES PREFIX ""
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(kestrune_window PRIVATE kestrune_shell)
target_link_options(kestrune_window PRIVATE LINKER:--exclude-libs,ALL LINKER:--no-undefined)

add_executable(kestrune src/app/main.cpp)
target_link_libraries(kestrune PRIVATE kestrune_core)
# Not linked, but the program cannot open a window without it.
add_dependencies(kestrune kestrune_window)

install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kestrune_window LIBRARY DESTINATION ${KESTRUNE_WINDOW_MODULE_DIR})
install(FILES config/icons/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME kestrune.png)
install(FILES config/kestrune.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
