# What `cmake --install` gives. Every path is relative to the prefix, so that an installed copy works wherever it lies:
#
#   include/zvmp/              the public headers, with modules/
#   <libdir>/zvmpsdk/          libZVMPSDK.so, the modules beside it, zvtv, and the tuner drivers in tuners/
#   bin/zvtv                   a link to the zvtv above, which so finds its drivers and, through $ORIGIN, the library
#   <libdir>/cmake/ZVMPSDK/    the package: find_package(ZVMPSDK) gives ZVMPSDK::ZVMPSDK
#   <libdir>/pkgconfig/        zvmpsdk.pc
#
# The modules are installed by zvmp_add_module.

include(CMakePackageConfigHelpers)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/ZVMPSDK")

install(DIRECTORY include/zvmp DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS ZVMPSDK EXPORT ZVMPSDKTargets LIBRARY DESTINATION "${ZVMP_INSTALL_DIR}")
install(EXPORT ZVMPSDKTargets NAMESPACE ZVMPSDK:: DESTINATION "${package_dir}")

configure_package_config_file(cmake/ZVMPSDKConfig.cmake.in ZVMPSDKConfig.cmake INSTALL_DESTINATION "${package_dir}"
                              PATH_VARS ZVMP_INSTALL_DIR)
write_basic_package_version_file(ZVMPSDKConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/ZVMPSDKConfig.cmake" "${PROJECT_BINARY_DIR}/ZVMPSDKConfigVersion.cmake"
        DESTINATION "${package_dir}")

# pkg-config finds the prefix from where the file lies.
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig"
           OUTPUT_VARIABLE ZVMP_PC_PREFIX)
configure_file(cmake/zvmpsdk.pc.in zvmpsdk.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/zvmpsdk.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

set_target_properties(zvtv PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS zvtv RUNTIME DESTINATION "${ZVMP_INSTALL_DIR}")
cmake_path(RELATIVE_PATH ZVMP_INSTALL_DIR BASE_DIRECTORY "${CMAKE_INSTALL_BINDIR}" OUTPUT_VARIABLE zvtv_from_bin)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK \"${zvtv_from_bin}/zvtv\" \"\${bin}/zvtv\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/zvtv -> ${zvtv_from_bin}/zvtv\")
")
