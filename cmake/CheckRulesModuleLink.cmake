# cmake -DEXTRACTED=<file> -P CheckRulesModuleLink.cmake
# Reads what the linker says it extracted from the static libraries for a
# rules module (lld's --why-extract file: reference, extracted member,
# symbol, tab-separated) and fails when a member is an engine library's
# unity batch: the module would carry the whole batch, the engine code it
# never calls with the static state and registrations of that code. The
# source that defines the symbol belongs in GRAVETIDE_RULES_SOURCES
# (Engine/CMakeLists.txt).
if(NOT EXISTS "${EXTRACTED}")
  message(FATAL_ERROR "No linker report at '${EXTRACTED}': link the rules module first.")
endif()
file(STRINGS "${EXTRACTED}" lines)
set(batches)
set(count 0)
foreach(line ${lines})
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 3)
    continue()
  endif()
  list(GET fields 1 extracted)
  if(extracted MATCHES "^(.*/)?Engine/.*lib([A-Za-z0-9_]+)\\.a\\(([^)]+)\\)$")
    math(EXPR count "${count} + 1")
    set(library ${CMAKE_MATCH_2})
    set(member ${CMAKE_MATCH_3})
    if(member MATCHES "^${library}_[0-9]+\\.cpp\\.o$")
      list(GET fields 2 symbol)
      list(APPEND batches "  ${extracted} for ${symbol}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "'${EXTRACTED}' lists no engine object: the report's form has changed.")
endif()
if(batches)
  list(JOIN batches "\n" text)
  message(FATAL_ERROR "The rules module takes engine unity batches:\n${text}\n"
                      "Keep the sources that define these apart (GRAVETIDE_RULES_SOURCES in Engine/CMakeLists.txt).")
endif()
message(STATUS "The rules module takes ${count} engine objects, none of them a batch.")
