# Run by `cmake --install`: writes tavlo-playsdk.pc for the prefix being installed
# into. Takes TAVLO_PC_IN, TAVLO_PC_OUT, TAVLO_PC_VERSION and the library and header
# folders TAVLO_PC_LIBDIR, TAVLO_PC_INCLUDEDIR (relative to the prefix, or absolute).
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${TAVLO_PC_${dir}}")
    set(TAVLO_PC_${dir}_PATH "${TAVLO_PC_${dir}}")
  else()
    set(TAVLO_PC_${dir}_PATH "\${prefix}/${TAVLO_PC_${dir}}")
  endif()
endforeach()
set(TAVLO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${TAVLO_PC_IN}" "${TAVLO_PC_OUT}" @ONLY)
