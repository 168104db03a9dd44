# The SDL audio output of the sound device.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(TavloPlatform PRIVATE PkgConfig::SDL2)
# alsa-lib is looked up at run time (SdlQuiet), as SDL itself loads it.
target_link_libraries(TavloPlatform PRIVATE ${CMAKE_DL_LIBS})
