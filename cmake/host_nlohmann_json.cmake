# The JSON library is header-only, but a cross sysroot does not carry it.
# The build host's copy serves, seen through a folder that holds nothing else:
# putting the host's whole include directory on the path would let the cross
# compiler pick up the host's C library headers.
find_path(STACKSHOT_HOST_NLOHMANN_INCLUDE nlohmann/json.hpp
  PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)

set(stackshot_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${stackshot_host_headers})
if(NOT EXISTS ${stackshot_host_headers}/nlohmann)
  file(CREATE_LINK ${STACKSHOT_HOST_NLOHMANN_INCLUDE}/nlohmann ${stackshot_host_headers}/nlohmann
    SYMBOLIC COPY_ON_ERROR)
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${stackshot_host_headers})
