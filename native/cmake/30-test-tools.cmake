# Helpers of the end-to-end tests under a bare X server: selvane-wm-close plays
# the window manager's close button, selvane-wm-keys the user's keyboard.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(selvane-wm-close tests/tools/wm_close.cpp)
  target_link_libraries(selvane-wm-close PRIVATE PkgConfig::X11)
endif()
pkg_check_modules(XTST IMPORTED_TARGET xtst)
if(X11_FOUND AND XTST_FOUND)
  add_executable(selvane-wm-keys tests/tools/wm_keys.cpp)
  target_link_libraries(selvane-wm-keys PRIVATE PkgConfig::X11 PkgConfig::XTST)
endif()
