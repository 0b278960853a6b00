# What the Windows build needs beside the compilers of the toolchain file: widl and Wine's
# IDL files and stdole2.tlb for the type libraries, nlohmann-json's headers, and yaml-cpp
# built from the source of Debian's package (Debian has no mingw build of it;
# scripts/install-windows-deps.sh unpacks it). The places are the toolchain's settings.

find_program(CORVANE_WIDL NAMES ${CORVANE_MINGW_TRIPLET}-widl widl REQUIRED)
find_path(CORVANE_WINE_IDL oaidl.idl PATHS ${CORVANE_WINE_INCLUDE} NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
find_path(CORVANE_STDOLE_DIR stdole2.tlb PATHS ${CORVANE_WINE_LIBRARIES} NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CORVANE_WIDL_ARCH --win64)
else()
  set(CORVANE_WIDL_ARCH --win32)
endif()

# nlohmann-json is header-only: the build host's headers serve the cross build too, through
# a folder of their own so that the rest of the host's include folder stays out.
find_path(CORVANE_HOST_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CORVANE_JSON_INCLUDE ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${CORVANE_JSON_INCLUDE})
file(CREATE_LINK ${CORVANE_HOST_JSON_INCLUDE}/nlohmann ${CORVANE_JSON_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${CORVANE_JSON_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

set(CORVANE_YAML_CPP_SOURCE ${CORVANE_WIN_DEPS}/yaml-cpp CACHE PATH "yaml-cpp source tree")
if(NOT EXISTS ${CORVANE_YAML_CPP_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "yaml-cpp source not found at ${CORVANE_YAML_CPP_SOURCE} "
                      "(run scripts/install-windows-deps.sh)")
endif()
set(YAML_CPP_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(YAML_CPP_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(YAML_CPP_BUILD_CONTRIB OFF CACHE BOOL "" FORCE)
set(YAML_CPP_INSTALL OFF CACHE BOOL "" FORCE)
set(YAML_BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVANE_YAML_CPP_SOURCE} ${PROJECT_BINARY_DIR}/yaml-cpp EXCLUDE_FROM_ALL)
target_compile_options(yaml-cpp PRIVATE -w)

# COM's interfaces have no virtual destructors by design: their objects go through Release.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-non-virtual-dtor>)
