# The SDL audio output of the sound device.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(TavloPlatform PRIVATE PkgConfig::SDL2)
