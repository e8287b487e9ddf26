# Helpers of the end-to-end tests: selvane-wm-close plays the window manager's
# close button under a bare X server.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(selvane-wm-close tests/tools/wm_close.cpp)
  target_link_libraries(selvane-wm-close PRIVATE PkgConfig::X11)
endif()
