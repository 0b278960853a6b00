# Installing and packaging the panel (cmake --install, cpack -G DEB): the layout that
# corvane-panel finds on its own (panel/session/install_layout.h).
install(TARGETS corvane-panel RUNTIME DESTINATION bin)
install(TARGETS corvane_control LIBRARY DESTINATION lib/corvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/panel/serve/assets/ DESTINATION share/corvane/assets)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/line-unit/
        DESTINATION share/corvane/examples/line-unit)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/serve.md
              ${PROJECT_SOURCE_DIR}/docs/runtime.md
        DESTINATION share/doc/corvane-panel)

set(CPACK_PACKAGE_NAME corvane-panel)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane developers <corvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "The Corvane unit page of a line's operator panel, with its headless runner and live workbench")
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The dependencies are the Debian packages of the shared libraries the files link
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The C library's locale data for a project's `locale` other than en-US.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS locales-all)
include(CPack)
