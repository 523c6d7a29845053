# Read by cpack once per package generator: which install components each
# package holds (see cmake/packaging.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program manual debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL program manual docs)
else()
  set(CPACK_COMPONENTS_ALL program docs)
endif()
# Archives unpack into one folder named like the archive; the .deb's files
# start at the root.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
