# The program a user runs: the window application with the page embedded.
kestrune_embed_files(OUTPUT ${PROJECT_BINARY_DIR}/generated/page_files.cpp FUNCTION page_files
  FILES /index.html=${PROJECT_SOURCE_DIR}/ui/index.html
        /app.js=${PROJECT_SOURCE_DIR}/ui/app.js
        /app.css=${PROJECT_SOURCE_DIR}/ui/app.css)

# An object library so the window tests can embed the very same page.
add_library(kestrune_page OBJECT ${PROJECT_BINARY_DIR}/generated/page_files.cpp)
target_link_libraries(kestrune_page PRIVATE kestrune_core)

add_executable(kestrune src/app/main.cpp $<TARGET_OBJECTS:kestrune_page> $<TARGET_OBJECTS:kestrune_icon>)
target_link_libraries(kestrune PRIVATE kestrune_shell)

include(GNUInstallDirs)
install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES config/icons/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME kestrune.png)
install(FILES config/kestrune.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
