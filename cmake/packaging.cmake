# The Debian package (scripts/package): CPack's DEB generator over the
# install rules, with the binaries stripped and the dependencies that
# dpkg-shlibdeps finds for them.

# Debian's documentation files, installed with the programs (a native
# package: its changelog is changelog.gz).
set(QV_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
qv_gzip(${PROJECT_SOURCE_DIR}/data/debian/changelog ${QV_CHANGELOG_GZ})
add_custom_target(qv_changelog ALL DEPENDS ${QV_CHANGELOG_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${QV_CHANGELOG_GZ} DESTINATION share/doc/quorvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <dev@quorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, byte-exact plain-text editor")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvane opens any file byte for byte and saves it back unchanged, converts\n"
  "HTML pages to plain text as they load, cleans mark-up out of the text, finds\n"
  "and replaces, and searches whole directories for files that hold up to four\n"
  "words. The package also holds quorvane-html2text and quorvane-search, the\n"
  "HTML conversion and the file search on the command line.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
