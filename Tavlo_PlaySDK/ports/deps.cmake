# The components that the port table embeds.
target_link_libraries(tavlo_ports PUBLIC tavlo_display)
target_link_libraries(tavlo_ports PUBLIC tavlo_sound)
target_link_libraries(tavlo_ports PUBLIC mivo_haze_remove)
target_link_libraries(tavlo_ports PUBLIC mivo_videostab)
target_link_libraries(tavlo_ports PUBLIC mivo_hdready)
target_link_libraries(tavlo_ports PUBLIC tavlo_decode)
target_link_libraries(tavlo_ports PUBLIC tavlo_input)
