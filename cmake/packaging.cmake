# Install rules and packages: a .zip for Windows; a .deb and a .tar.gz for
# Linux. `cpack --config <build>/CPackConfig.cmake` builds them (see
# scripts/package); `cmake --install <build>` installs everything.
#
# What goes where is chosen by install component, per package
# (cmake/cpack_components.cmake):
#   program   the executable
#   manual    the man page                       (.deb, .tar.gz)
#   debian    copyright and changelog in Debian's format (.deb)
#   docs      README.md and LICENSE              (.zip, .tar.gz)

# Packages are built from an already built tree (scripts/package builds the
# program first), so installing does not rebuild the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(STACKSHOT_CONTACT "The stackshot developers <stackshot@example.org>" CACHE STRING
  "Maintainer of the packages, as Name <address>")
# Dates in the man page and the changelog: SOURCE_DATE_EPOCH when set (the
# packaging script sets it to the last commit's time), otherwise today.
string(TIMESTAMP STACKSHOT_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP STACKSHOT_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)

if(WIN32)
  install(TARGETS stackshot RUNTIME DESTINATION . COMPONENT program)
  install(FILES README.md LICENSE DESTINATION . COMPONENT docs)
else()
  include(GNUInstallDirs)
  find_program(STACKSHOT_GZIP gzip REQUIRED)

  # Debian's packages carry their manual and changelog compressed, without a
  # time stamp in the gzip header.
  function(stackshot_gzip_file input output)
    execute_process(COMMAND ${STACKSHOT_GZIP} -9 -n -c ${input}
      OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  endfunction()

  configure_file(doc/stackshot.1.in ${packaging_dir}/stackshot.1 @ONLY)
  stackshot_gzip_file(${packaging_dir}/stackshot.1 ${packaging_dir}/stackshot.1.gz)

  configure_file(cmake/debian_changelog.in ${packaging_dir}/changelog @ONLY)
  stackshot_gzip_file(${packaging_dir}/changelog ${packaging_dir}/changelog.gz)

  # Debian's copyright file: the holder and the licence text come from LICENSE,
  # the text indented by one space and its empty lines written as " .".
  file(READ LICENSE license_text)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" license_holder_line "${license_text}")
  set(STACKSHOT_COPYRIGHT "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" license_body "${license_text}")
  string(STRIP "${license_body}" license_body)
  string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
  string(REPLACE "\n" "\n " STACKSHOT_LICENSE_BODY " ${license_body}")
  configure_file(cmake/debian_copyright.in ${packaging_dir}/copyright @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

  install(TARGETS stackshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(FILES ${packaging_dir}/stackshot.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  install(FILES ${packaging_dir}/copyright ${packaging_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
endif()

set(CPACK_PACKAGE_NAME stackshot)
set(CPACK_PACKAGE_VENDOR "The stackshot developers")
set(CPACK_PACKAGE_CONTACT "${STACKSHOT_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write running compose containers out as a compose file")
set(CPACK_PACKAGE_DESCRIPTION
  "stackshot asks the docker client which containers run, groups them into\n"
  "stacks by their compose project and swarm stack labels, and lists the\n"
  "stacks or writes one stack out as a compose file: environment, image,\n"
  "networks, ports, volumes, tmpfs and restart policy, with its networks and\n"
  "volumes declared external.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_components.cmake)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" stackshot_platform)
set(CPACK_PACKAGE_FILE_NAME "stackshot-${PROJECT_VERSION}-${stackshot_platform}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: exactly the shared libraries the program links (libc alone).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "docker.io | docker-ce-cli")
endif()

include(CPack)
