# The display stand-in: X11 windows (XCB with MIT-SHM, RandR for the monitors) and the scaler.
pkg_check_modules(TAVLO_XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-randr)
pkg_check_modules(TAVLO_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
target_link_libraries(TavloPlatform PRIVATE PkgConfig::TAVLO_XCB PkgConfig::TAVLO_SWSCALE)
