# The player links every component whole; a component named here must use the same
# feature, or CMake refuses the two mentions of one archive.
target_link_libraries(tavlo_ports PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,tavlo_sound>")
