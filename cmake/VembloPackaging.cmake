# The Debian package: `cpack --preset deb` after the default build writes
# vemblo_VERSION_ARCH.deb into the build directory, with what `cmake --install` installs.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemblo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vemblo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small exact recursive ray tracer")
set(CPACK_PACKAGE_DESCRIPTION
    "Vemblo traces spheres and planes with wood-ring, tile and noise patterns,\n"
    "point lights, hard shadows and mirror reflections into a picture whose\n"
    "arithmetic is defined to the last rounding: the same picture, byte for byte,\n"
    "on every run, every number of threads and every supported machine. It comes\n"
    "as a desktop application, vemblo, and a headless renderer, vemblo-render,\n"
    "with example scene files.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Vemblo maintainers <maintainers@vemblo.org>" CACHE STRING
    "The package's maintainer, name and address")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries it needs, as dpkg-shlibdeps finds them from the installed binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VembloDebManPages.cmake)

# A Debian package carries its copyright and changelog, compressed as Debian asks.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vemblo)
# The changelog's date is the release's: change it with the version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    VERBATIM)
add_custom_target(vemblo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES packaging/copyright DESTINATION ${doc_dir})
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})

include(CPack)
