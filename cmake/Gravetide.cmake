# Helpers shared by every folder's CMakeLists.txt.

# Build speed (GRAVETIDE_PCH, GRAVETIDE_UNITY). Debug builds with the
# sanitizers spend most of a test file's compile time parsing GoogleTest and
# the standard library, so every test program reuses one precompiled header
# of those, and every library one of the heavy standard headers. Each comes
# from a small object library of its own whose flags match its users': a
# header precompiled with other code-generation flags (-fPIC for -fPIE, say)
# is silently ignored by g++. Project headers never go into them: they change
# too often, and a header that forgets an include must still fail somewhere
# (the header check below never uses them).
set(GRAVETIDE_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <set> <sstream> <string> <vector>)
set(GRAVETIDE_LIBRARY_PCH_HEADERS
  <algorithm> <cstdint> <cstring> <functional> <map> <memory> <string> <vector>)

# _gravetide_pch_donor(<target> <headers...>): an object library that only
# builds the precompiled header for others to reuse.
function(_gravetide_pch_donor target)
  set(source ${CMAKE_BINARY_DIR}/pch/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header ${target} only.\n")
  add_library(${target} OBJECT ${source})
  target_precompile_headers(${target} PRIVATE ${ARGN})
  # A syntax-only build (GRAVETIDE_SYNTAX_ONLY) still makes the header.
  set_target_properties(${target} PROPERTIES GRAVETIDE_PCH_DONOR ON)
endfunction()

# The test programs' own sources (and their precompiled header) skip the
# sanitized build's UndefinedBehaviorSanitizer checks (the dynamic-type
# check was a quarter of a test file's compile time, the others a fifth of
# what was left): the code under test keeps them in its own sources, where
# a wrong downcast, a misaligned read or an overflowing sum is found as
# before, and AddressSanitizer stays on everywhere, so a test's own buffers
# keep their red zones. They skip its use-after-scope poisoning only: a
# test body's many short-lived temporaries (each assertion's operands) are
# poisoned and unpoisoned one by one, 6-20 % of a test program's compile
# (gameobj's tests 40 -> 32 s); the code under test keeps it, so a scope's
# object it used after the scope ended is still found there. Without
# GRAVETIDE_TEST_DEBUG_INFO they also go without debug information (CI's
# choice): a report's frames in the code under test keep their lines, a
# test's frames their function names.
function(_gravetide_test_sanitizers target)
  if(GRAVETIDE_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
  endif()
  if(NOT GRAVETIDE_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

if(GRAVETIDE_PCH)
  # Unoptimised builds only: optimising with these headers precompiled, g++
  # 12 reports false -Warray-bounds in std::string copies of our code.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    _gravetide_pch_donor(gravetide_library_pch ${GRAVETIDE_LIBRARY_PCH_HEADERS})
  endif()
  if(GRAVETIDE_BUILD_TESTS)
    _gravetide_pch_donor(gravetide_test_pch ${GRAVETIDE_TEST_PCH_HEADERS})
    # Test programs are executables: -fPIE, not the -fPIC of an object
    # library; and GoogleTest's usage requirements (GTEST_HAS_PTHREAD).
    set_target_properties(gravetide_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(gravetide_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(gravetide_test_pch PRIVATE GTest::gtest)
    _gravetide_test_sanitizers(gravetide_test_pch)
  endif()
endif()

# _gravetide_unity_batches(<target>): compiles the target's sources in
# batches of GRAVETIDE_UNITY_BATCH_SIZE (0: one batch), each a generated
# source that includes them by their path from the repository root. CMake's
# own unity build (before 3.32's UNITY_BUILD_RELOCATABLE) includes them by
# absolute path, so ccache could never reuse a batch's object in a clone in
# another folder, as CI builds. Sources with the source property
# GRAVETIDE_UNITY_GROUP set go in batches of their own, named
# <target>_<group>_<n> (<target>_<n> for the others): a module that links
# the library statically and takes the group's objects then takes those
# sources and no others.
function(_gravetide_unity_batches target)
  get_target_property(all ${target} SOURCES)
  list(FILTER all INCLUDE REGEX "\\.cpp$")
  # A source marked SKIP_UNITY_BUILD_INCLUSION keeps an object of its own
  # (names it declares clash with another source's headers).
  set(groups)
  set(batched)
  foreach(source ${all})
    get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    get_source_file_property(group ${source} GRAVETIDE_UNITY_GROUP)
    if(NOT group)
      set(group all)
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(in_${group})
    endif()
    list(APPEND in_${group} ${source})
    list(APPEND batched ${source})
  endforeach()
  set(batches)
  foreach(group ${groups})
    set(sources ${in_${group}})
    list(LENGTH sources count)
    if(count LESS 2)
      # One source alone: its own object as it is.
      list(REMOVE_ITEM batched ${sources})
      continue()
    endif()
    set(prefix ${target}_${group}_)
    if(group STREQUAL "all")
      set(prefix ${target}_)
    endif()
    set(text "")
    set(size 0)
    set(index 0)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE include)
      string(APPEND text "#include \"${include}\"\n")
      math(EXPR size "${size} + 1")
      math(EXPR count "${count} - 1")
      if(size EQUAL GRAVETIDE_UNITY_BATCH_SIZE OR count EQUAL 0)
        set(batch ${CMAKE_CURRENT_BINARY_DIR}/unity/${prefix}${index}.cpp)
        file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
        list(APPEND batches ${batch})
        math(EXPR index "${index} + 1")
        set(text "")
        set(size 0)
      endif()
    endforeach()
  endforeach()
  if(NOT batches)
    return()
  endif()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()

# _gravetide_speed_up(<target> <pch donor> <unity>): reuse the donor's
# precompiled header and compile the target in unity batches, as the options
# say. Unity batches put a folder's sources in one translation unit, so
# file-local names (anonymous namespaces, statics) must differ between the
# sources of one target.
function(_gravetide_speed_up target donor unity)
  if(GRAVETIDE_PCH AND TARGET ${donor})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
  if(GRAVETIDE_UNITY AND unity)
    _gravetide_unity_batches(${target})
    # g++ warns of a class deriving from an anonymous-namespace type (a test
    # fixture, say) unless the class is in the main file, which a source of
    # a unity batch no longer is.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# gravetide_header_check(<target> [HEADERS ...] [DEPS ...])
# Compiles every public header of the calling folder on its own (one
# generated source that includes only that header), so a header that relies
# on what its users included before it fails the build. The headers default
# to the folder's *.h, subfolders included, except tests/ and subfolders that
# are libraries of their own. Compiled with <target>'s (or DEPS') usage
# requirements, never with a precompiled header nor in unity batches, which
# would hide a missing include.
function(gravetide_header_check target)
  if(NOT GRAVETIDE_HEADER_CHECK)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  set(headers ${ARG_HEADERS})
  if(NOT headers)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB_RECURSE sublists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(TRANSFORM sublists REPLACE "CMakeLists.txt$" "")
    foreach(header ${found})
      set(skip OFF)
      foreach(prefix tests/ ${sublists})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(skip ON)
        endif()
      endforeach()
      string(FIND "${header}" "/tests/" at)
      if(NOT skip AND at EQUAL -1)
        list(APPEND headers ${header})
      endif()
    endforeach()
  endif()
  if(NOT headers)
    return()
  endif()
  set(sources)
  foreach(header ${headers})
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE include)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/headercheck/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${include}\"\n")
    list(APPEND sources ${source})
  endforeach()
  # Outside `all`: scripts/check-headers compiles the headers that changed
  # since they last passed; target gravetide_headercheck compiles them all.
  add_library(${target}_headercheck OBJECT EXCLUDE_FROM_ALL ${sources})
  if(ARG_DEPS)
    target_link_libraries(${target}_headercheck PRIVATE ${ARG_DEPS})
  else()
    target_link_libraries(${target}_headercheck PRIVATE ${target})
  endif()
  set_target_properties(${target}_headercheck PROPERTIES
    DISABLE_PRECOMPILE_HEADERS ON UNITY_BUILD OFF)
  add_dependencies(gravetide_headercheck ${target}_headercheck)
endfunction()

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
  # A folder may keep one object per source (set GRAVETIDE_LIBRARY_UNITY OFF),
  # or batch some of its sources apart from the others (GRAVETIDE_RULES_SOURCES:
  # their paths from the repository root; batches <target>_rules_<n>).
  if(NOT DEFINED GRAVETIDE_LIBRARY_UNITY)
    set(GRAVETIDE_LIBRARY_UNITY ON)
  endif()
  foreach(source ${ARG_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(path IN_LIST GRAVETIDE_RULES_SOURCES)
      set_source_files_properties(${source} PROPERTIES GRAVETIDE_UNITY_GROUP rules)
    endif()
  endforeach()
  _gravetide_speed_up(${target} gravetide_library_pch ${GRAVETIDE_LIBRARY_UNITY})
  gravetide_header_check(${target})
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
  gravetide_header_check(${target} HEADERS ${ARG_HEADERS})
endfunction()

# gravetide_tests(<target> [DEPS ...] [SHARED_HEADERS ...] [SHARED_SOURCES ...] [COST <seconds>])
# Builds every tests/*.cpp of the calling folder into one program
# <target>_tests, registered with CTest in shards (test by test with
# GRAVETIDE_CTEST_EACH_TEST). DEPS names what the
# tests include beyond <target>'s own DEPS (its PRIVATE_DEPS among them). The shared test main
# makes fatal reports throw so that fatal paths can be tested.
# SHARED_HEADERS are helpers in tests/ that other folders' test programs use
# too: they form the header-only library <target>_test_support, which those
# programs name in their DEPS. SHARED_SOURCES (tests/ files too, relative to
# the folder, left out of the test program) make it a static library instead:
# a helper whose implementation includes heavy headers is then compiled once,
# not by every test file that uses it. COST: about how long a shard runs,
# for programs whose shards take far longer than the others' (CTest starts
# the costliest first; a fresh build folder has no times of earlier runs,
# and a long shard started late would run alone at the test step's end).
function(gravetide_tests target)
  if(NOT GRAVETIDE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "COST" "DEPS;SHARED_HEADERS;SHARED_SOURCES" ${ARGN})
  list(TRANSFORM ARG_SHARED_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(ARG_SHARED_SOURCES)
    add_library(${target}_test_support STATIC ${ARG_SHARED_SOURCES} ${ARG_SHARED_HEADERS})
    target_include_directories(${target}_test_support PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target}_test_support PUBLIC ${target} gravetide_test_support)
    _gravetide_speed_up(${target}_test_support gravetide_library_pch OFF)
    # Test code like the programs' own sources (the online client's test
    # web server compiled a third faster: 43 -> 27 s).
    _gravetide_test_sanitizers(${target}_test_support)
    gravetide_header_check(${target}_test_support HEADERS ${ARG_SHARED_HEADERS})
    list(APPEND ARG_DEPS ${target}_test_support)
  elseif(ARG_SHARED_HEADERS)
    gravetide_header_library(${target}_test_support
      HEADERS ${ARG_SHARED_HEADERS}
      DEPS ${target} gravetide_test_support)
    list(APPEND ARG_DEPS ${target}_test_support)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(ARG_SHARED_SOURCES)
    list(REMOVE_ITEM test_sources ${ARG_SHARED_SOURCES})
  endif()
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
  _gravetide_speed_up(${target}_tests gravetide_test_pch ON)
  _gravetide_test_sanitizers(${target}_tests)
  if(GRAVETIDE_CTEST_EACH_TEST)
    gtest_discover_tests(${target}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${target})
  else()
    _gravetide_sharded_tests(${target}_tests "${ARG_COST}" ${test_sources})
  endif()
endfunction()

# _gravetide_sharded_tests(<program> <cost> <sources...>): registers the program
# with CTest as a few shards (GoogleTest's own GTEST_TOTAL_SHARDS), each one
# process that runs every GRAVETIDE_TESTS_PER_SHARD-th test or so. Starting a
# sanitized test program costs about as much as a typical test, so one
# process per test spent most of the test step on start-ups; shards keep
# CTest's parallelism (long tests, dealt round-robin, land in different
# shards) at a few processes per program. A failing shard prints the failed
# tests; rerun them with the program's --gtest_filter.
function(_gravetide_sharded_tests program cost)
  set(count 0)
  set(alone "")
  foreach(source ${ARGN})
    file(STRINGS ${source} found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    # A process test plays whole games (up to minutes under the sanitizers):
    # dealt round-robin, several landed in one shard, which then ran alone
    # for most of the test step. Each such suite is a CTest test of its own.
    if(source MATCHES "ProcessTest\\.cpp$")
      foreach(line ${found})
        string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
        list(APPEND alone ${suite})
      endforeach()
      continue()
    endif()
    list(LENGTH found n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  list(REMOVE_DUPLICATES alone)
  string(REGEX REPLACE "_tests$" "" label ${program})
  set(others "")
  foreach(suite ${alone})
    set(name ${program}.${suite})
    add_test(NAME ${name} COMMAND ${program} --gtest_brief=1 --gtest_filter=${suite}.*
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS ${label})
    if(cost)
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
    string(APPEND others ":${suite}.*")
  endforeach()
  set(filter "")
  if(others)
    string(SUBSTRING "${others}" 1 -1 others)
    set(filter "--gtest_filter=-${others}")
  endif()
  math(EXPR shards "(${count} + ${GRAVETIDE_TESTS_PER_SHARD} - 1) / ${GRAVETIDE_TESTS_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name ${program}.shard${number}of${shards})
    add_test(NAME ${name} COMMAND ${program} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES
      LABELS ${label}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    if(cost)
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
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
# folder was added, with its type, the folder whose CMakeLists.txt made it
# (from the repository root, "." for the root), its source files (paths from the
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
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(folder STREQUAL "")
      set(folder ".")
    endif()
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
    list(APPEND entries "    {\"name\": \"${target}\", \"type\": \"${type}\", \"folder\": \"${folder}\",\n     \"sources\": ${paths_json},\n     \"links\": ${links_json},\n     \"interface\": ${interface_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${file} "{\"targets\": [\n${body}\n]}\n")
endfunction()
