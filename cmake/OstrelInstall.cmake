# `cmake --install` puts the shared library, the public headers, a CMake
# package (find_package(Ostrel) giving Ostrel::ostrel) and ostrel.pc into the
# prefix. Only the shared library is installed: its static core is linked
# into it and stays a build-tree detail.
include(CMakePackageConfigHelpers)

set(OSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrel)

install(TARGETS ostrel EXPORT OstrelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ostrel
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
    FILES_MATCHING PATTERN "*.h")

install(EXPORT OstrelTargets NAMESPACE Ostrel::
    DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OstrelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OstrelConfig.cmake
    INSTALL_DESTINATION ${OSTREL_CMAKE_DIR})
# One major version keeps one table of operations, so any 1.x satisfies 1.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OstrelConfig.cmake ${PROJECT_BINARY_DIR}/OstrelConfigVersion.cmake
    DESTINATION ${OSTREL_CMAKE_DIR} COMPONENT development)

# pkg-config wants paths relative to ${prefix} where it can, so that a moved
# prefix still works; absolute install dirs are kept as given.
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(OSTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(OSTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
set(OSTREL_PC_PREFIX "%OSTREL_PREFIX%")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ostrel.pc.in ${PROJECT_BINARY_DIR}/ostrel.pc.configured @ONLY)
# The prefix is only known at install time (cmake --install --prefix).
install(CODE "
    file(READ \"${PROJECT_BINARY_DIR}/ostrel.pc.configured\" pc)
    string(REPLACE \"%OSTREL_PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
    file(WRITE \"${PROJECT_BINARY_DIR}/ostrel.pc\" \"\${pc}\")
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/ostrel.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
