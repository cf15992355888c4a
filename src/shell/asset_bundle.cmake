# The asset server, the build step that turns a page directory into an
# embedded table, and `talvo_assets`: the server with the page's own table.
# Portable: no GUI.

find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)

add_executable(asset_bundler ${CMAKE_CURRENT_LIST_DIR}/asset_bundler.cpp)
target_link_libraries(asset_bundler PRIVATE PkgConfig::BROTLI)

add_library(talvo_asset_server OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/asset_bundle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_content_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_utf8.cpp
)
target_include_directories(talvo_asset_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(talvo_asset_server PUBLIC PkgConfig::BROTLI)

# talvo_add_asset_bundle(<target> DIR <page-dir> [EXCLUDE_FROM_ALL])
# A static library of the asset server whose embedded_bundle() is the table
# made from every file below <page-dir>. The files are compressed again only
# when they change.
function(talvo_add_asset_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "EXCLUDE_FROM_ALL" "DIR" "")
  # CONFIGURE_DEPENDS: a file added or removed re-runs the configuration.
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIR}/*")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  add_custom_command(
    OUTPUT ${out}/bundle.stamp
    BYPRODUCTS ${out}/bundle.cpp
    COMMAND asset_bundler ${ARG_DIR} ${out} embedded_bundle
    DEPENDS asset_bundler ${page_files}
    COMMENT "Compressing the page files of ${ARG_DIR}"
    VERBATIM)
  set(exclude)
  if(ARG_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${target} STATIC ${exclude} ${out}/bundle.cpp ${out}/bundle.stamp
    $<TARGET_OBJECTS:talvo_asset_server>)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${target} PUBLIC PkgConfig::BROTLI)
endfunction()

# The page's build output, or a placeholder page until the page is built.
set(TALVO_PAGE_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "The page's build output directory")
file(GLOB page_built CONFIGURE_DEPENDS "${TALVO_PAGE_DIR}/index.html")
if(page_built)
  set(page_dir ${TALVO_PAGE_DIR})
else()
  set(page_dir ${CMAKE_CURRENT_LIST_DIR}/asset_placeholder)
endif()
talvo_add_asset_bundle(talvo_assets DIR ${page_dir} EXCLUDE_FROM_ALL)
