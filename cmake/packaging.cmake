# The Debian package that scripts/package makes with `cpack -G DEB`. dpkg-shlibdeps finds the
# libraries the program links; the window icon is drawn while building, so no plugin that
# the program would load at run time needs naming here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brenvik project")
set(CPACK_PACKAGE_CONTACT "The Brenvik project <brenvik@brenvik.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compress PlayStation disc images")
set(CPACK_PACKAGE_DESCRIPTION
    "Brenvik lists the ISO images and CUE sheets of a directory and compresses the one\n\
picked to CHD, ZSO or CSO by running chdman, ziso or maxcso in the background.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brenvik.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mame-tools)

include(CPack)
