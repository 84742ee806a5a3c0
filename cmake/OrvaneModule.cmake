# orvane_module(<target> <folder> [PUBLIC deps...] [PRIVATE deps...] [TEST deps...])
#
# A module is a static library built from every .cpp in its folder, plus one
# GoogleTest executable built from every .cpp in <folder>/tests, registered
# with CTest when BUILD_TESTING is on; TEST names what only the tests link.
# Sources are globbed so that adding a file needs no build edit. Headers are
# included by module path ("Platform/Core/Text.hpp"); scripts/check-layers reads
# these calls and lets a module include only from the modules it links.
function(orvane_module target folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;TEST" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    # A module with no code yet is an interface target, so dependants link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})

  if(NOT BUILD_TESTING)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(test_sources)
    add_executable(${target}Tests ${test_sources})
    target_link_libraries(${target}Tests PRIVATE ${target} ${ARG_PRIVATE} ${ARG_TEST}
      OrvaneTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}Tests PRIVATE
      ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${target}Tests COMMAND ${target}Tests WORKING_DIRECTORY ${dir}/tests)
    set_tests_properties(${target}Tests PROPERTIES TIMEOUT 900)
  endif()
endfunction()

# Lays every module's Resources/ folder contents into <resources> of the
# build tree and installs them there, so that a resource bundle such as
# "OrvaneKit_OrvaneActionKit.bundle" is found from the executable in a build
# tree as in an installed one (Platform/HostUI/Bundle.hpp).
function(orvane_copy_resources resources)
  file(GLOB folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*/Resources)
  foreach(folder ${folders})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
    foreach(resource ${files})
      file(RELATIVE_PATH relative ${folder} ${resource})
      configure_file(${resource} ${PROJECT_BINARY_DIR}/${resources}/${relative} COPYONLY)
    endforeach()
    install(DIRECTORY ${folder}/ DESTINATION ${resources})
  endforeach()
endfunction()

# The helpers every module's tests share (temporary folders, child processes,
# fixtures): one library in TestSupport/, linked into each test executable.
# Header-only until it holds a .cpp. Included as "TestSupport/Name.hpp".
function(orvane_test_support)
  set(dir ${PROJECT_SOURCE_DIR}/TestSupport)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(OrvaneTestSupport STATIC ${sources})
    target_include_directories(OrvaneTestSupport PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(OrvaneTestSupport PUBLIC OrvanePlatformProcess GTest::gtest GTest::gmock)
    # The corpora folder is read in one place (TestSupport/Corpora.hpp).
    target_compile_definitions(OrvaneTestSupport PRIVATE
      ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
      ORVANE_CORPORA_DIR="${ORVANE_CORPORA_DIR}"
      ORVANE_REQUIRE_CORPORA=$<BOOL:${ORVANE_REQUIRE_CORPORA}>)
  else()
    add_library(OrvaneTestSupport INTERFACE)
    target_include_directories(OrvaneTestSupport INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(OrvaneTestSupport INTERFACE OrvanePlatformProcess GTest::gtest GTest::gmock)
  endif()
endfunction()
