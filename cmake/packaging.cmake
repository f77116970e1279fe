# Installing. `cmake --install` puts vestral and FAX in bin and their manual
# pages, compressed as Debian keeps them, in share/man/man1. The Debian
# package is built from debian/ (dpkg-buildpackage), which installs the same.
include(GNUInstallDirs)

# The pages carry the release's version and date (cmake/version.cmake).
set(vestral_man_pages)
foreach(page vestral.1 FAX.1)
  if(EXISTS ${PROJECT_SOURCE_DIR}/doc/${page}.in)
    set(filled ${PROJECT_BINARY_DIR}/man/${page})
    set(compressed ${filled}.gz)
    configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.in ${filled} @ONLY)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${filled} -DOUTPUT=${compressed}
                               -P ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
                       DEPENDS ${filled} ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
                       COMMENT "Compressing the manual page ${page}" VERBATIM)
    list(APPEND vestral_man_pages ${compressed})
  endif()
endforeach()
add_custom_target(vestral_man_pages ALL DEPENDS ${vestral_man_pages})
install(FILES ${vestral_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
