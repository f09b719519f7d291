# The fixture page set, embedded by the same generator the program uses.
murmel_embed_assets(frontend_fixture_pages FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/fixture_pages FUNCTION fixture_pages)

add_library(frontend_command_layer STATIC command_layer.cpp)
target_link_libraries(frontend_command_layer PUBLIC murmel_commands murmel_settings murmel_platform_fakes)
murmel_warnings(frontend_command_layer)

murmel_test(frontend_tests LABEL frontend
  SOURCES assets_test.cpp recordings_read_test.cpp bridge_services_test.cpp
  LIBS frontend_fixture_pages frontend_command_layer murmel_platform_fakes murmel_test_support)
target_compile_definitions(frontend_tests PRIVATE MURMEL_EMBEDDER="$<TARGET_FILE:murmel-embed-assets>")
add_dependencies(frontend_tests murmel-embed-assets)

# The pages in a real WebKitGTK window on a private Xvfb with a session bus of its own.
pkg_check_modules(FRONTEND_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
murmel_test(frontend_webkit_tests LABEL frontend
  SOURCES webkit_bridge_test.cpp webkit_page_host.cpp ../keyhook/xvfb_server.cpp
  LIBS frontend_fixture_pages frontend_command_layer murmel_platform_linux PkgConfig::FRONTEND_HTTPLIB
  TIMEOUT 180)

# The same with the program's own built pages.
if(TARGET murmel_pages)
  murmel_test(frontend_pages_webkit_tests LABEL frontend
    SOURCES webkit_pages_test.cpp webkit_page_host.cpp ../keyhook/xvfb_server.cpp
    LIBS murmel_pages frontend_command_layer murmel_platform_linux PkgConfig::FRONTEND_HTTPLIB
    TIMEOUT 180)
endif()
