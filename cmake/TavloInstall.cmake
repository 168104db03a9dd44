# What `cmake --install` puts under the prefix: the two shared libraries with a
# versioned SONAME, the public headers, the programs, a pkg-config file and a CMake
# package (find_package(TavloPlaySDK) -> TavloPlaySDK::TavloPlaySDK). Included once
# every target exists. Installed files carry no RUNPATH into the build tree: the
# player finds the platform library beside itself, the player program both in ../lib.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVLO_PACKAGE TavloPlaySDK)
set(TAVLO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${TAVLO_PACKAGE})
file(RELATIVE_PATH tavlo_bin_to_lib
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

set_target_properties(Tavlo_PlaySDK TavloPlatform PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# The player needs the platform library: it looks beside itself first, so that a
# prefix outside the system path works without LD_LIBRARY_PATH.
set_target_properties(Tavlo_PlaySDK PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(Tavlo_PlaySDK PROPERTIES EXPORT_NAME TavloPlaySDK)
# A client of the player takes its windows and sound device from the platform library.
target_link_libraries(Tavlo_PlaySDK INTERFACE
  $<INSTALL_INTERFACE:${TAVLO_PACKAGE}::TavloPlatform>)

install(TARGETS Tavlo_PlaySDK TavloPlatform
  EXPORT ${TAVLO_PACKAGE}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES
  ${PROJECT_SOURCE_DIR}/include/Tavlo_PlaySDK.h
  ${PROJECT_SOURCE_DIR}/include/TavloPlatform.h
  ${PROJECT_SOURCE_DIR}/include/TavloTypes.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The programs: the recording writer (its libraries are static) and the player
# program when it is built, which finds the libraries in ../lib.
install(TARGETS tavlo_recwriter_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tavlo-play)
  set_target_properties(tavlo-play PROPERTIES INSTALL_RPATH "$ORIGIN/${tavlo_bin_to_lib}")
  install(TARGETS tavlo-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The CMake package.
install(EXPORT ${TAVLO_PACKAGE}Targets
  NAMESPACE ${TAVLO_PACKAGE}::
  DESTINATION ${TAVLO_CMAKE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/TavloPlaySDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${TAVLO_PACKAGE}Config.cmake
  INSTALL_DESTINATION ${TAVLO_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/${TAVLO_PACKAGE}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/${TAVLO_PACKAGE}Config.cmake
  ${PROJECT_BINARY_DIR}/${TAVLO_PACKAGE}ConfigVersion.cmake
  DESTINATION ${TAVLO_CMAKE_DIR})

# The pkg-config file names the prefix given at install time (cmake --install
# --prefix), so it is written then.
set(tavlo_pc_out ${PROJECT_BINARY_DIR}/pkgconfig/tavlo-playsdk.pc)
install(CODE "
  set(TAVLO_PC_IN \"${CMAKE_CURRENT_LIST_DIR}/tavlo-playsdk.pc.in\")
  set(TAVLO_PC_OUT \"${tavlo_pc_out}\")
  set(TAVLO_PC_VERSION \"${PROJECT_VERSION}\")
  set(TAVLO_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(TAVLO_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/TavloWritePkgConfig.cmake\")
")
install(FILES ${tavlo_pc_out} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
