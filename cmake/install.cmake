# What `cmake --install` puts where, and the Debian package CPack makes of
# it (`cpack --preset package`, see CMakePresets.json):
#   bin/artview, bin/joinform
#   libexec/quorvane/artview-helper              the viewer's sandboxed helper (music, rendering)
#   libexec/quorvane/artview-record              artview --record's program
#   share/man/man1/artview.1.gz, joinform.1.gz   (from man/, compressed at build time)
#   share/doc/quorvane/                          README.md, docs/*.md (beside it as the README's
#                                                links have them), copyright, changelog.gz
#   share/quorvane/demo/                         the demo gallery, with PLASMA.EXE, its picture program
#                                                (a script that starts lib/quorvane/PLASMA.EXE)
#   lib/quorvane/PLASMA.EXE                      the picture program itself
include(GNUInstallDirs)

install(TARGETS artview joinform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The viewer finds its helper next to itself, then in ../libexec/quorvane/
# from its own folder (so a --prefix install works), then here.
install(TARGETS artview-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvane)
# artview --record's program, which alone links giflib and libav.
install(TARGETS artview-record RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvane)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md")

set(QZ_DEMO_DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvane/demo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/ DESTINATION ${QZ_DEMO_DESTINATION})
# The picture program is a program of this machine, so it lives under lib/;
# command 7 finds it as an .EXE beside the art, where a two-line script
# starts it. A script and not a link: a copy of the gallery (cp -r) keeps a
# script working, where a relative link would point nowhere.
install(TARGETS vgapic RUNTIME DESTINATION lib/quorvane)
install(CODE [[
  set(script "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/quorvane/demo/PLASMA.EXE")
  message(STATUS "Installing: ${script}")
  file(WRITE "${script}" "#!/bin/sh\n# The demo gallery's picture program.\nexec ${CMAKE_INSTALL_PREFIX}/lib/quorvane/PLASMA.EXE \"$@\"\n")
  file(CHMOD "${script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
]])

# The man pages are written in roff (man/*.1); Debian keeps them gzipped.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages)
foreach(page artview.1 joinform.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/man/${page} > ${compressed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
                     COMMENT "Compressing the man page ${page}")
  list(APPEND man_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian changelog, gzipped as Debian keeps it (the package is native:
# its version has no Debian revision, so the file is changelog.gz).
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
                   COMMENT "Compressing the Debian changelog")
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its library dependencies are computed from the
# programs (dpkg-shlibdeps); what they need only at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane <quorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ANSI art viewer and application generator of the art group Quorvane")
set(CPACK_PACKAGE_DESCRIPTION
    "Two full-screen programs on an emulated 80 x 25 code page 437 colour screen:
artview, an ANSI art viewer with paced display, a file picker, ANSIs inside
ZIP archives, picture programs and module music (MOD, S3M, XM, IT and the
other formats libxmp reads) played in a sandboxed helper process; and
joinform, an application generator that writes the applicant's forms to a
text file. Includes the demo gallery and the man pages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The VGA font of `artview --render OUT.png`.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-data)
# Runs the DOS programs command 7 picks.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)
set(CPACK_STRIP_FILES ON)
include(CPack)
