# Helpers shared by every folder's CMakeLists.txt.

# gravetide_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per folder; headers are included by path from the
# repository root ("Engine/File/Chunky.h").
#   DEPS          libraries whose headers the folder's own headers include:
#                 every user of the library depends on them too.
#   PRIVATE_DEPS  libraries that only the folder's .cpp files use: users do
#                 not inherit them. A static library's users still link
#                 them (CMake hands them on as $<LINK_ONLY:...>), but may not
#                 include their headers without naming them in their own list.
function(gravetide_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# gravetide_tests(<target> [DEPS ...])
# Builds every tests/*.cpp of the calling folder into one program
# <target>_tests, registered with CTest test by test. DEPS names what the
# tests include beyond <target>'s own DEPS (its PRIVATE_DEPS among them). The shared test main
# makes fatal reports throw so that fatal paths can be tested.
function(gravetide_tests target)
  if(NOT GRAVETIDE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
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
