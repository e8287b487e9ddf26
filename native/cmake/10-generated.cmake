# Build-time generators, built first as host tools:
#   selvane-embed-assets  dist/ -> the embedded web-file table (Brotli streams + perfect hash, blob via .incbin)
#   selvane-gen-config    native/config/*.json -> the compiled-in configuration and resolved permission set
#                         (and the window icon, native/config/icons/32x32.png, as RGBA pixels)
set(SELVANE_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(SELVANE_WEB_DIST ${CMAKE_SOURCE_DIR}/dist CACHE PATH "The web build output folder embedded into the program")
set(SELVANE_BROTLI_QUALITY 9 CACHE STRING "Brotli quality (0-11) of the embedded web files")

add_executable(selvane-embed-assets
  tools/embed_assets.cpp src/assets/asset_builder.cpp src/assets/siphash.cpp)
target_include_directories(selvane-embed-assets PRIVATE src)
target_link_libraries(selvane-embed-assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM Threads::Threads)

file(GLOB_RECURSE SELVANE_DIST_FILES CONFIGURE_DEPENDS ${SELVANE_WEB_DIST}/*)
add_custom_command(
  OUTPUT ${SELVANE_GENERATED_DIR}/embedded_assets.cpp ${SELVANE_GENERATED_DIR}/embedded_assets.bin
  COMMAND selvane-embed-assets ${SELVANE_WEB_DIST}
          ${SELVANE_GENERATED_DIR}/embedded_assets.cpp ${SELVANE_GENERATED_DIR}/embedded_assets.bin
          --quality ${SELVANE_BROTLI_QUALITY} --cache ${CMAKE_CURRENT_BINARY_DIR}/embed-cache
  DEPENDS selvane-embed-assets ${SELVANE_DIST_FILES}
  COMMENT "Embedding the web files of ${SELVANE_WEB_DIST}"
  VERBATIM)
set_source_files_properties(${SELVANE_GENERATED_DIR}/embedded_assets.cpp PROPERTIES
  OBJECT_DEPENDS ${SELVANE_GENERATED_DIR}/embedded_assets.bin)

pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(selvane-gen-config tools/gen_config.cpp)
target_link_libraries(selvane-gen-config PRIVATE nlohmann_json::nlohmann_json PkgConfig::SODIUM PkgConfig::PIXBUF)
file(GLOB_RECURSE SELVANE_CONFIG_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/*)
add_custom_command(
  OUTPUT ${SELVANE_GENERATED_DIR}/config_data.cpp
  COMMAND selvane-gen-config ${CMAKE_CURRENT_SOURCE_DIR}/config ${SELVANE_GENERATED_DIR}/config_data.cpp
  DEPENDS selvane-gen-config ${SELVANE_CONFIG_FILES}
  COMMENT "Resolving the compiled-in configuration"
  VERBATIM)

target_sources(selvane_core PRIVATE
  ${SELVANE_GENERATED_DIR}/embedded_assets.cpp ${SELVANE_GENERATED_DIR}/config_data.cpp)
