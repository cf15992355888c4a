# The libraries of a native build: Debian's packages.
find_package(nlohmann_json 3.10 REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)
add_library(talvo_brotli INTERFACE)
target_link_libraries(talvo_brotli INTERFACE PkgConfig::BROTLI)

if(TALVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
