# What an installed mirel is made of, and the Debian package of it:
#   cmake --install build/default --prefix P     (make install PREFIX=P)
#   cpack -G DEB in the build folder               (make deb)
#
#   bin/mirel, bin/mirel-cli, bin/mirel-verify
#   libexec/mirel/mirel-cli      the full mirel-cli, which bin/mirel-cli starts for most commands
#   share/mirel/模板/            the default templates, copied into each user's home folder
#   share/mirel/help/            the operator's guide
#   share/applications/mirel.desktop, share/metainfo/mirel.metainfo.xml
#   share/icons/hicolor/scalable/apps/mirel.svg, share/icons/hicolor/NxN/apps/mirel.png
#   share/mime/packages/mirel.xml     the file types .frf and .frp
#   share/man/man1/mirel.1, mirel-cli.1, mirel-verify.1, share/man/zh_CN/man1/mirel.1
#   lib/systemd/system/mirel-verify.service   the verification service's unit (not enabled)
#   share/bash-completion/completions/mirel-cli
#   share/doc/mirel/copyright, changelog.gz
# mirel-cli's manual page and completion are made by the build (tools/clidocs);
# the manual pages and the changelog are installed compressed (gzip -9n, as
# Debian wants them). `make install` strips the programs; the package keeps
# their debugging information in mirel-dbgsym.
include(GNUInstallDirs)

# The package's maintainer: the Maintainer field and the changelog's signature.
set(MIREL_MAINTAINER "mirel 标签软件工作室 <maintainers@users.noreply.c-seed-b4714968.example>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")
if(NOT MIREL_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$" OR MIREL_MAINTAINER MATCHES "@localhost")
    message(FATAL_ERROR "MIREL_MAINTAINER must be \"Name <user@host.domain>\", not \"${MIREL_MAINTAINER}\"")
endif()

set(MIREL_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/data/package/copyright.in ${MIREL_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/package/changelog.in ${MIREL_DOC_DIR}/changelog @ONLY)
# Compressed copies: name, source.
set(MIREL_GZIPPED
    man1/mirel.1 ${PROJECT_SOURCE_DIR}/data/man/mirel.1
    man1/mirel-cli.1 ${MIREL_CLI_MAN}
    man1/mirel-verify.1 ${PROJECT_SOURCE_DIR}/data/man/mirel-verify.1
    zh_CN/man1/mirel.1 ${PROJECT_SOURCE_DIR}/data/man/zh_CN/mirel.1
    changelog ${MIREL_DOC_DIR}/changelog)
set(MIREL_GZIPPED_FILES "")
while(MIREL_GZIPPED)
    list(POP_FRONT MIREL_GZIPPED name source)
    set(gzipped ${MIREL_DOC_DIR}/gz/${name}.gz)
    get_filename_component(folder ${gzipped} DIRECTORY)
    add_custom_command(
        OUTPUT ${gzipped}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND sh -c "gzip -9nc \"$1\" >\"$2\".tmp && mv \"$2\".tmp \"$2\"" sh ${source} ${gzipped}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND MIREL_GZIPPED_FILES ${gzipped})
endwhile()
add_custom_target(mirel-gzipped-docs ALL DEPENDS ${MIREL_GZIPPED_FILES})

install(TARGETS mirel mirel-cli mirel-verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mirel-cli-full RUNTIME DESTINATION ${MIREL_FULL_CLI_DIR})
# systemd finds units of packages in /usr/lib/systemd/system; an install under
# another prefix keeps it in its own lib/ for the administrator to link.
install(FILES ${PROJECT_SOURCE_DIR}/data/systemd/mirel-verify.service DESTINATION lib/systemd/system)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/模板 ${PROJECT_SOURCE_DIR}/data/help
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mirel)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/mirel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/mirel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/mirel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Drawn for each size by tools/icons (mirel-make-icons).
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/mirel.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/mime/mirel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${MIREL_DOC_DIR}/gz/man1/mirel.1.gz ${MIREL_DOC_DIR}/gz/man1/mirel-cli.1.gz
              ${MIREL_DOC_DIR}/gz/man1/mirel-verify.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MIREL_DOC_DIR}/gz/zh_CN/man1/mirel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
install(FILES ${MIREL_DOC_DIR}/copyright ${MIREL_DOC_DIR}/gz/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${MIREL_CLI_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME mirel-cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "mirel 标签软件工作室")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "barcode label designer and printer with anti-counterfeit codes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped as their debugging information goes into
# mirel-dbgsym_*.ddeb beside the package (/usr/lib/debug/.build-id/, found by
# the programs' build ids and their .gnu_debuglink); CPACK_STRIP_FILES would
# strip it before it could be kept.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mirel designs barcode label templates (.frf), fills in label data, generates
anti-counterfeit serial codes and prints one label per code or per database
row: 23 linear symbologies and PDF417, to CUPS printers, PDF and PNG. The
desktop program mirel has a Chinese interface; mirel-cli runs the same jobs
without a window; mirel-verify answers a phone's check of a printed code over
HTTP (a systemd unit, not enabled).")
# The libraries the programs link (Qt, libzint, ...) come from dpkg-shlibdeps; these are loaded
# at run time: Qt's platform, SQLite and SVG plugins, Qt's Chinese texts, the
# faces labels print with, xdg-open for the guide and the template folder, and
# libcups, which print jobs load when they first ask CUPS (libpq comes with
# libqt6sql6-psql, which a PostgreSQL code store needs anyway). Qt's SVG
# plugins come with libqt6svg6, which the programs link; Qt HttpServer (with
# Qt WebSockets), which mirel-verify links, comes through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, qt6-translations-l10n, fonts-noto-cjk, fonts-liberation2, xdg-utils, libcups2")
# Drivers for external tables of other databases; the stock label sheets of the page setup.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc, glabels-data")
include(CPack)
