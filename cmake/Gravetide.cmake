# Helpers shared by every folder's CMakeLists.txt.

# gravetide_library(<target> SOURCES ... [DEPS ...])
# One static library per folder; headers are included by path from the
# repository root ("Engine/File/Chunky.h").
function(gravetide_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# gravetide_header_library(<target> HEADERS ... [DEPS ...])
# A folder of headers only (interfaces shared by several libraries or by
# plug-ins): an INTERFACE library that lists its headers, so that the
# folders using it name it in their DEPS like any other library.
function(gravetide_header_library target)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  add_library(${target} INTERFACE ${ARG_HEADERS})
  target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# gravetide_tests(<target> [DEPS ...] [SHARED_HEADERS ...])
# Builds every tests/*.cpp of the calling folder into one program
# <target>_tests, registered with CTest test by test. The shared test main
# makes fatal reports throw so that fatal paths can be tested.
# SHARED_HEADERS are helpers in tests/ that other folders' test programs use
# too: they form the header-only library <target>_test_support, which those
# programs name in their DEPS.
function(gravetide_tests target)
  if(NOT GRAVETIDE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;SHARED_HEADERS" ${ARGN})
  if(ARG_SHARED_HEADERS)
    gravetide_header_library(${target}_test_support
      HEADERS ${ARG_SHARED_HEADERS}
      DEPS ${target} gravetide_test_support)
    list(APPEND ARG_DEPS ${target}_test_support)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # A developer working on one part of a big folder can build just its test
  # files: -DGRAVETIDE_TEST_FILTER=<regex on the file name>.
  if(GRAVETIDE_TEST_FILTER)
    list(FILTER test_sources INCLUDE REGEX "${GRAVETIDE_TEST_FILTER}")
  endif()
  if(NOT test_sources)
    return()
  endif()
  add_executable(${target}_tests ${test_sources})
  target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_DEPS} gravetide_test_main gravetide_test_support GTest::gmock)
  target_compile_definitions(${target}_tests PRIVATE
    GRAVETIDE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${target}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${target})
endfunction()

