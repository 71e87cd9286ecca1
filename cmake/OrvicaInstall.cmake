# Installs the shared library, its public headers, a pkg-config file and a
# CMake package whose imported target is OrvicaSdk::OrvicaSdk, all in the
# component "sdk" (cmake --install <build> --component sdk installs just these).
include(CMakePackageConfigHelpers)

set(ORVICA_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/include/OrvicaSdk.h)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include/OrvicaSim.h)
  list(APPEND ORVICA_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/include/OrvicaSim.h)
endif()

set_target_properties(OrvicaSdk_Tavrel_Vexa PROPERTIES EXPORT_NAME OrvicaSdk)

install(TARGETS OrvicaSdk_Tavrel_Vexa
        EXPORT OrvicaSdkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ORVICA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT sdk)

set(ORVICA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvicaSdk)
install(EXPORT OrvicaSdkTargets
        NAMESPACE OrvicaSdk::
        FILE OrvicaSdkTargets.cmake
        DESTINATION ${ORVICA_CMAKE_DIR}
        COMPONENT sdk)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/OrvicaSdkConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/OrvicaSdkConfig.cmake
    INSTALL_DESTINATION ${ORVICA_CMAKE_DIR})
write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/OrvicaSdkConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvicaSdkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/OrvicaSdkConfigVersion.cmake
        DESTINATION ${ORVICA_CMAKE_DIR}
        COMPONENT sdk)

# pkg-config: paths relative to the file itself, so the tree may be installed
# under another prefix (cmake --install --prefix) or moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ORVICA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ORVICA_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" ORVICA_PC_UP "${ORVICA_PC_UP}")
  set(ORVICA_PC_PREFIX "\${pcfiledir}/${ORVICA_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvicasdk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvicasdk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvicasdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)
