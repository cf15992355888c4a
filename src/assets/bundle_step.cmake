# talvo_bundle_step(<variable> <out-dir> DIR <page-dir>)
# The build step that writes <out-dir>/bundle.cpp and its streams from every
# file below <page-dir>, with asset_bundler; <variable> names the output that
# a target depends on to run it.
#
# The step runs on every build and finds what changed from the files'
# content: a file put back with an older time than the last run (a checkout,
# a copy that keeps times) would be missed by a rule on times. It compresses
# only files whose content is new and rewrites bundle.cpp only when the table
# changed, so the compiler runs only then.
function(talvo_bundle_step variable out)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "DIR" "")
  # Never written, so the build always runs the step.
  set(check ${out}/bundle.check)
  set_source_files_properties(${check} PROPERTIES SYMBOLIC TRUE)
  add_custom_command(
    OUTPUT ${check}
    BYPRODUCTS ${out}/bundle.cpp
    COMMAND asset_bundler ${ARG_DIR} ${out} embedded_bundle
    DEPENDS asset_bundler
    COMMENT "Checking the page files of ${ARG_DIR}"
    VERBATIM)
  set(${variable} ${check} PARENT_SCOPE)
endfunction()
