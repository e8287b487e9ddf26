# The desktop shell: the GTK/WebKitGTK window runtime and the `selvane` program.
set(SELVANE_IPC_JS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/ipc_bridge.js)
add_custom_command(
  OUTPUT ${SELVANE_GENERATED_DIR}/ipc_bridge_js.hpp
  COMMAND ${CMAKE_COMMAND} -DIN=${SELVANE_IPC_JS} -DOUT=${SELVANE_GENERATED_DIR}/ipc_bridge_js.hpp
          -DNAME=kIpcBridgeJs -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/embed_text.cmake
  DEPENDS ${SELVANE_IPC_JS} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/scripts/embed_text.cmake
  COMMENT "Embedding the page's bridge script"
  VERBATIM)

file(GLOB SELVANE_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_library(selvane_shell STATIC ${SELVANE_SHELL_SOURCES} ${SELVANE_GENERATED_DIR}/ipc_bridge_js.hpp)
target_link_libraries(selvane_shell PUBLIC selvane_core PkgConfig::WEBKIT)

add_executable(selvane src/main.cpp)
target_link_libraries(selvane PRIVATE selvane_shell)

# Tests that need a display (run under Xvfb).
file(GLOB SELVANE_SHELL_TESTS CONFIGURE_DEPENDS tests/shell/*_test.cpp)
foreach(test_src ${SELVANE_SHELL_TESTS})
  get_filename_component(test_name ${test_src} NAME_WE)
  add_executable(${test_name} ${test_src})
  target_link_libraries(${test_name} PRIVATE selvane_shell GTest::gtest GTest::gtest_main)
  target_compile_definitions(${test_name} PRIVATE
    SELVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SELVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${test_name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS shell)
endforeach()
