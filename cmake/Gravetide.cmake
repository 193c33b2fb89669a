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
# <target>_tests, registered with CTest test by test. DEPS names what the
# tests include beyond <target>'s own DEPS (its PRIVATE_DEPS among them). The shared test main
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

# The targets of every folder below `dir`, in the order the folders were
# added (a folder's own targets before those of its subfolders).
function(_gravetide_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _gravetide_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# ["a", "b"] from a CMake list (names and paths hold no quotes).
function(_gravetide_json_list out)
  set(items)
  foreach(item ${ARGN})
    string(REPLACE "\\" "\\\\" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# gravetide_write_target_graph(<file>)
# Writes what scripts/check-layering needs to know of the build, as CMake
# has it after the configure: every target of the project in the order its
# folder was added, with its type, its source files (paths from the
# repository root; header-only libraries list their headers), what it links
# (LINK_LIBRARIES) and what it hands on to the targets that link it
# (INTERFACE_LINK_LIBRARIES; private links of a static library appear there
# as $<LINK_ONLY:...>). Call it once, after the last add_subdirectory.
function(gravetide_write_target_graph file)
  _gravetide_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(entries)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT sources)
      set(sources)
    endif()
    set(paths)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
      file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
      list(APPEND paths ${source})
    endforeach()
    if(NOT links)
      set(links)
    endif()
    if(NOT interface)
      set(interface)
    endif()
    _gravetide_json_list(paths_json ${paths})
    _gravetide_json_list(links_json ${links})
    _gravetide_json_list(interface_json ${interface})
    list(APPEND entries "    {\"name\": \"${target}\", \"type\": \"${type}\",\n     \"sources\": ${paths_json},\n     \"links\": ${links_json},\n     \"interface\": ${interface_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${file} "{\"targets\": [\n${body}\n]}\n")
endfunction()
