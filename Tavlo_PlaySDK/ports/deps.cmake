# The components that the port table embeds.
target_link_libraries(tavlo_ports PUBLIC tavlo_sound)
