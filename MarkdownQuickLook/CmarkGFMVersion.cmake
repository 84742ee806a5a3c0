# The Markdown parser reads cmark-gfm's private node layout and replaces one
# of its exported functions (MarkdownQuickLook/CmarkGFMInternals_p.hpp): both
# were read from this version of the library, and hold for no other. A build
# against another version stops here; moving to it means reading those
# internals again and changing the version below.
set(ORVANE_CMARK_GFM_VERSION "0.29.0.gfm.6")

# The library pkg-config found, and the headers the build will compile with.
set(cmark_gfm_version_header "")
foreach(folder ${CMARK_INCLUDE_DIRS} ${CMARK_INCLUDEDIR})
  if(NOT cmark_gfm_version_header AND EXISTS "${folder}/cmark-gfm_version.h")
    set(cmark_gfm_version_header "${folder}/cmark-gfm_version.h")
  endif()
endforeach()
set(cmark_gfm_header_version "")
if(cmark_gfm_version_header)
  file(STRINGS "${cmark_gfm_version_header}" cmark_gfm_version_line REGEX "#define CMARK_GFM_VERSION_STRING ")
  string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" cmark_gfm_header_version "${cmark_gfm_version_line}")
endif()
if(NOT CMARK_VERSION STREQUAL ORVANE_CMARK_GFM_VERSION OR
   NOT cmark_gfm_header_version STREQUAL ORVANE_CMARK_GFM_VERSION)
  message(FATAL_ERROR "cmark-gfm ${ORVANE_CMARK_GFM_VERSION} is required, but the library found is "
                      "'${CMARK_VERSION}' and its headers (${cmark_gfm_version_header}) say "
                      "'${cmark_gfm_header_version}': the Markdown preview reads that version's internals "
                      "(MarkdownQuickLook/CmarkGFMInternals_p.hpp)")
endif()
