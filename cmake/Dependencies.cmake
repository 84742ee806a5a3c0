# Every outside library comes from Debian's packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# An executable whose ORVANE_STATIC_START property is on (the orvane command)
# carries ICU and libuuid inside itself, from the static archives of the same
# packages: binding ICU's thousands of symbols took longer, at every start,
# than a small preview's own work. Everything else links the shared libraries.
foreach(library ICU UUID)
  set(static_start "$<BOOL:$<TARGET_PROPERTY:ORVANE_STATIC_START>>")
  set(choice)
  foreach(name ${${library}_LIBRARIES})
    find_library(ORVANE_${name}_SHARED NAMES ${name} HINTS ${${library}_LIBRARY_DIRS} REQUIRED)
    find_library(ORVANE_${name}_ARCHIVE NAMES lib${name}.a HINTS ${${library}_LIBRARY_DIRS} REQUIRED)
    list(APPEND choice "$<IF:${static_start},${ORVANE_${name}_ARCHIVE},${ORVANE_${name}_SHARED}>")
  endforeach()
  set_property(TARGET PkgConfig::${library} PROPERTY INTERFACE_LINK_LIBRARIES ${choice})
endforeach()
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
include(${PROJECT_SOURCE_DIR}/MarkdownQuickLook/CmarkGFMVersion.cmake)
# cmark-gfm is linked from the static archives of the same package: loading
# its two shared libraries and binding their symbols took a small preview
# longer than parsing it. The link hands the library's calls that set and
# clear a special inline character to the parser's own functions
# (MarkdownQuickLook/CmarkGFMInternals_p.hpp).
set(cmark_libraries -Wl,--wrap=cmark_inlines_add_special_character
                    -Wl,--wrap=cmark_inlines_remove_special_character)
foreach(name cmark-gfm-extensions cmark-gfm)
  find_library(ORVANE_${name}_STATIC NAMES lib${name}.a HINTS ${CMARK_LIBRARY_DIRS} REQUIRED)
  list(APPEND cmark_libraries ${ORVANE_${name}_STATIC})
endforeach()
set_property(TARGET PkgConfig::CMARK PROPERTY INTERFACE_LINK_LIBRARIES ${cmark_libraries})
# libarchive is linked into the programs from its static archive, with the
# compression and crypto libraries it reads almost every archive with:
# loading it and the eight libraries behind it took longer than listing an
# archive. The two it needs only for rare inputs, libxml2 (xar) and liblz4,
# are loaded on first use (Archives/ArchiveReaderShim.cpp).
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
set(archive_libraries)
foreach(name archive nettle zstd lzma bz2 z)
  find_library(ORVANE_${name}_STATIC NAMES lib${name}.a HINTS ${LIBARCHIVE_LIBRARY_DIRS} REQUIRED)
  list(APPEND archive_libraries ${ORVANE_${name}_STATIC})
endforeach()
set_property(TARGET PkgConfig::LIBARCHIVE PROPERTY INTERFACE_LINK_LIBRARIES ${archive_libraries})
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# Loaded on first use, each by the module that calls it: only their headers
# are needed to build (and SQLite by the developer kit's tests).
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)

# Only the tests and the benchmarks need these.
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
endif()
