# The few kinds of target that this project has.

enable_testing()
include(GoogleTest)

# Every build stages the bundle, and tests run what is staged.
set(QUILLMOOR_BUNDLE_DIR ${PROJECT_BINARY_DIR}/Quillmoor.app/Contents/MacOS)

# Lets `target` include the current folder's headers by their path from the project root.
# The root itself is never an include directory, so a header of a component that a target
# does not link is not found.
function(qm_expose_headers target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A component: qm_add_library(<name> SOURCES <files> [PUBLIC <libraries>] [PRIVATE <libraries>])
function(qm_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  add_library(${name} STATIC ${arg_SOURCES})
  qm_expose_headers(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# A program of the bundle: qm_add_program(<target> STAGE_AS <path> SOURCES <files> LINK <libraries>)
function(qm_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STAGE_AS" "SOURCES;LINK")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  cmake_path(GET arg_STAGE_AS PARENT_PATH folder)
  cmake_path(GET arg_STAGE_AS FILENAME file)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QUILLMOOR_BUNDLE_DIR}/${folder} OUTPUT_NAME ${file})
  add_dependencies(bundle ${name})
endfunction()

# Copies files of the current folder into the bundle: qm_stage_files(<target> TO <folder> FILES <files>)
function(qm_stage_files name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TO" "FILES")
  foreach(source IN LISTS arg_FILES)
    cmake_path(ABSOLUTE_PATH source)
    cmake_path(GET source FILENAME file)
    set(staged ${QUILLMOOR_BUNDLE_DIR}/${arg_TO}/${file})
    add_custom_command(OUTPUT ${staged} DEPENDS ${source} VERBATIM
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staged})
    list(APPEND outputs ${staged})
  endforeach()
  add_custom_target(${name} DEPENDS ${outputs})
  add_dependencies(bundle ${name})
endfunction()

# The tests whose code starts threads, which also carry the label `threaded` that the tsan run takes.
# The rest are pure or single-threaded.
set(QUILLMOOR_THREADED_TESTS
    common trawl brindle engine engine_brindle engine_databaserunner engine_lambdaaws
    engine_postgres engine_web engine_webrunner core phonetype validation running leads planning
    updater labels e2e engine_e2e services_e2e)

# GoogleTest cases, built as <label>_test and run by `ctest -L <label>`, one process a case:
# qm_add_test(<label> SOURCES <files> [LINK <libraries>] [NEEDS <targets that the cases run>]
#             [TIMEOUT <seconds a case may take, beyond the presets' limit>])
function(qm_add_test label)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LINK;NEEDS")
  add_executable(${label}_test ${arg_SOURCES})
  qm_expose_headers(${label}_test PRIVATE)
  target_link_libraries(${label}_test PRIVATE ${arg_LINK} common_testing GTest::gmock_main)
  if(arg_NEEDS)
    add_dependencies(${label}_test ${arg_NEEDS})
  endif()
  if(label IN_LIST QUILLMOOR_THREADED_TESTS)
    # Set on the folder, as the discovered tests take a single label.
    set_property(DIRECTORY APPEND PROPERTY LABELS threaded)
  endif()
  set(properties LABELS ${label})
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${label}_test TEST_PREFIX ${label}. DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()

# Files for Node's test runner, which find the bundle in QM_BUNDLE_DIR:
# qm_add_node_test(<label> FILES <files>)
function(qm_add_node_test label)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES")
  foreach(file IN LISTS arg_FILES)
    cmake_path(GET file STEM stem)
    add_test(NAME ${label}.${stem} COMMAND ${NODE} --test ${file}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${label}.${stem} PROPERTIES
      LABELS ${label} ENVIRONMENT QM_BUNDLE_DIR=${QUILLMOOR_BUNDLE_DIR})
  endforeach()
endfunction()

# A benchmark, built as <name>_bench unless a sanitizer is on:
# qm_add_benchmark(<name> SOURCES <files> [LINK <libraries>] [NEEDS <targets that it runs>])
function(qm_add_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;NEEDS")
  if(QUILLMOOR_SANITIZE)
    return()
  endif()
  add_executable(${name}_bench ${arg_SOURCES})
  qm_expose_headers(${name}_bench PRIVATE)
  target_link_libraries(${name}_bench PRIVATE ${arg_LINK} common_testing benchmark::benchmark_main)
  if(arg_NEEDS)
    add_dependencies(${name}_bench ${arg_NEEDS})
  endif()
endfunction()

# A fuzzer of a reader of outside bytes, whose source defines LLVMFuzzerTestOneInput:
# qm_add_fuzzer(<name> SOURCES <files> [LINK <libraries>]). With QUILLMOOR_FUZZ it is the libFuzzer
# program <name>_fuzz, built by the target `fuzzers`; otherwise <name>_replay, which the test
# fuzz.<name> runs over the inputs of corpus/<name>/ beside it.
function(qm_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  if(QUILLMOOR_FUZZ)
    set(target ${name}_fuzz)
    add_executable(${target} ${arg_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${target})
  else()
    set(target ${name}_replay)
    add_executable(${target} ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz.${name} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endif()
  qm_expose_headers(${target} PRIVATE)
  target_link_libraries(${target} PRIVATE ${arg_LINK})
endfunction()

# All that a user runs, and nothing else.
add_custom_target(bundle ALL)
# The libFuzzer programs, with QUILLMOOR_FUZZ.
add_custom_target(fuzzers)
