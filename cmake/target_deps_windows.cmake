# The libraries of a Windows cross build, made for the target from Debian's
# own sources: Brotli from its source package (scripts/install-deps-windows
# unpacks it), GoogleTest from /usr/src/googletest, and nlohmann-json's
# headers, which need no build.

set(TALVO_BROTLI_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/deb-src/brotli CACHE PATH
    "Brotli's unpacked source package")
if(NOT EXISTS ${TALVO_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h)
  message(FATAL_ERROR "No Brotli source in ${TALVO_BROTLI_SOURCE_DIR}: run scripts/install-deps")
endif()
file(GLOB brotli_sources
  ${TALVO_BROTLI_SOURCE_DIR}/c/common/*.c
  ${TALVO_BROTLI_SOURCE_DIR}/c/dec/*.c
  ${TALVO_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(talvo_brotli STATIC ${brotli_sources})
target_include_directories(talvo_brotli SYSTEM PUBLIC ${TALVO_BROTLI_SOURCE_DIR}/c/include)
# Third-party code: built as it comes, without the project's warnings.
target_compile_options(talvo_brotli PRIVATE -w)

# Only nlohmann's own folder goes on the include path: the build machine's
# /usr/include would shadow the target's C library.
set(json_include ${CMAKE_BINARY_DIR}/target-headers)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)

if(TALVO_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock)
    target_compile_options(${lib} PRIVATE -w)
  endforeach()
endif()
