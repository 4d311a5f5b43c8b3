# orv_shared_library(<target> OUTPUT_NAME <name> EXPORTS <file> SOURCES ... LINK ...)
#
# Builds one of the suite's shared libraries: hidden visibility, a version
# script generated from the export list (one name a line, '#' comments),
# RUNPATH $ORIGIN so that the libraries find each other in one folder, and a
# versioned SONAME (libNAME.so.1, with libNAME.so.1.0.0 and the link
# libNAME.so beside it), installed into lib/. Every library gets a test that
# compares its dynamic symbol table with the list and, except the
# crash-report library itself, checks that it needs libZYKSEH.so.1.
function(orv_shared_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORTS" "SOURCES;LINK" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(STRINGS ${ARG_EXPORTS} names REGEX "^[A-Za-z_]")
  set(body "{\n  global:\n")
  foreach(n ${names})
    string(APPEND body "    ${n};\n")
  endforeach()
  string(APPEND body "  local:\n    *;\n};\n")
  file(GENERATE OUTPUT ${script} CONTENT "${body}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_EXPORTS})

  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${ORV_SO_VERSION}
    SOVERSION ${ORV_SO_MAJOR}
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN"
    LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${script} -Wl,--no-undefined -Wl,--enable-new-dtags)
  if(ARG_LINK)
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
  endif()
  # Every library but the crash reporter itself loads it, so that the crash
  # handler is in place in any process that uses one of them.
  if(NOT ARG_OUTPUT_NAME STREQUAL "ZYKSEH" AND TARGET ZYKSEH)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed ZYKSEH -Wl,--as-needed)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/include)
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

  if(ORV_BUILD_TESTS AND NOT ORV_FUZZ)
    set(needs "")
    if(NOT ARG_OUTPUT_NAME STREQUAL "ZYKSEH")
      set(needs libZYKSEH.so.${ORV_SO_MAJOR})
    endif()
    add_test(NAME exports.${ARG_OUTPUT_NAME}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/exports/check_exports.sh
              $<TARGET_FILE:${target}> ${ARG_EXPORTS} ${needs})
  endif()
endfunction()

# orv_gtest(<target> SOURCES ... LINK ... [LABELS ...])
# A GoogleTest program whose cases are registered one by one with ctest.
function(orv_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  # One label a program: "threads" marks the programs that the
  # ThreadSanitizer mode of scripts/test runs.
  set(label unit)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT ${ORV_TEST_TIMEOUT})
endfunction()

# orv_fuzzer(<name> SOURCES ... LINK ...): a libFuzzer target (clang build
# with ORV_FUZZ=ON only); scripts/run-fuzzers runs every bin/fuzz_* for a
# bounded time.
function(orv_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(orv_fuzzers ${name})
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
macro(orv_add_subfolders)
  file(GLOB _subs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _subs)
  foreach(_sub ${_subs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_sub} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      add_subdirectory(${_sub})
    endif()
  endforeach()
endmacro()

# orv_client_gtest(<target> SOURCES ... LINK ... [LABELS ...] [ENVIRONMENT VAR=value]
#                  [RESOURCE_LOCK name])
# A client test program: GoogleTest cases on the client harness
# (tests/clientkit), whose main makes the offscreen QApplication. The
# language files are copied beside it, as beside the program.
function(orv_client_gtest target)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LINK;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE orv_clientkit ${ARG_LINK})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  add_dependencies(${target} orv_client_lang_files)
  set(label unit)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 label)
  endif()
  # The harness's main chooses the offscreen platform itself.
  set(props LABELS ${label} TIMEOUT ${ORV_TEST_TIMEOUT})
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
