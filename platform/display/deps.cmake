# The display stand-in: X11 windows (XShm, XRandR) and the scaler.
pkg_check_modules(TAVLO_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr)
pkg_check_modules(TAVLO_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
target_link_libraries(TavloPlatform PRIVATE PkgConfig::TAVLO_X11 PkgConfig::TAVLO_SWSCALE)
