# Installing and the Debian package. `cmake --install` puts vestral and FAX
# in bin and their manual pages, compressed as Debian keeps them, in
# share/man/man1; `cpack` in a build directory makes the .deb, its
# dependencies found by dpkg-shlibdeps from the built binaries.
include(GNUInstallDirs)

set(vestral_man_pages)
foreach(page vestral.1 FAX.1)
  if(EXISTS ${PROJECT_SOURCE_DIR}/doc/${page})
    set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/doc/${page} -DOUTPUT=${compressed}
                               -P ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page} ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
                       COMMENT "Compressing the manual page ${page}" VERBATIM)
    list(APPEND vestral_man_pages ${compressed})
  endif()
endforeach()
add_custom_target(vestral_man_pages ALL DEPENDS ${vestral_man_pages})
install(FILES ${vestral_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VESTRAL maintainers <vestral@localhost>" CACHE STRING
    "The Maintainer field of the .deb and its changelog")
# A native package's changelog, as Debian keeps it in the package's doc
# directory; dated by the day (SOURCE_DATE_EPOCH when set), so that a
# configure on the same day leaves it alone.
string(TIMESTAMP vestral_changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/changelog
     CONTENT "vestral (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${vestral_changelog_date}\n")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_BINARY_DIR}/changelog
                           -DOUTPUT=${PROJECT_BINARY_DIR}/changelog.gz -P ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
                   DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(vestral_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestral)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VESTRAL")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen fax phone book and FAX command for the terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "A keyboard-driven 80x25 phone book of 200 fax recipients and 30 dialling
locations that composes the command lines with which the FAX command
receives, sends and views faxes through HylaFAX, efax or a local outbox.
It imports contacts from vCard and CSV files and exports them again.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries (ncursesw, curl, the C++ runtime) as dpkg-shlibdeps finds
# them; the programs FAX runs for its fax lines and viewer are suggestions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hylafax-client, efax, chafa, less, ghostscript, xdg-utils")
include(CPack)
