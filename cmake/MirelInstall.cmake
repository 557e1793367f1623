# What an installed mirel is made of, and the Debian package of it:
#   cmake --install build/default --prefix P     (make install PREFIX=P)
#   cpack -G DEB in the build folder               (make deb)
#
#   bin/mirel, bin/mirel-cli
#   share/mirel/模板/            the default templates, copied into each user's home folder
#   share/mirel/help/            the operator's guide
#   share/applications/mirel.desktop, share/metainfo/mirel.metainfo.xml
#   share/icons/hicolor/scalable/apps/mirel.svg
#   share/man/man1/mirel.1, mirel-cli.1, share/man/zh_CN/man1/mirel.1
#   share/bash-completion/completions/mirel-cli
# mirel-cli's manual page and completion are made by the build (tools/clidocs).
include(GNUInstallDirs)

install(TARGETS mirel mirel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/模板 ${PROJECT_SOURCE_DIR}/data/help
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mirel)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/mirel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/mirel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/mirel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/man/mirel.1 ${MIREL_CLI_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/man/zh_CN/mirel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
install(FILES ${MIREL_CLI_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME mirel-cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "mirel 标签软件工作室")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "barcode label designer and printer with anti-counterfeit codes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mirel 标签软件工作室 <mirel@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mirel designs barcode label templates (.frf), fills in label data, generates
anti-counterfeit serial codes and prints one label per code or per database
row: 23 linear symbologies and PDF417, to CUPS printers, PDF and PNG. The
desktop program mirel has a Chinese interface; mirel-cli runs the same jobs
without a window.")
# The libraries the programs link come from dpkg-shlibdeps; these are loaded
# at run time: Qt's platform, SQLite and SVG plugins, Qt's Chinese texts, the
# faces labels print with, and xdg-open for the guide and the template folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6svg6, qt6-translations-l10n, fonts-noto-cjk, fonts-liberation2, xdg-utils")
# Drivers for external tables of other databases; the stock label sheets of the page setup.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc, glabels-data")
include(CPack)
