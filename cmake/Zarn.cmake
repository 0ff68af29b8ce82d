# Shared build helpers: warnings, sanitizers, test registration, embedded files.

set(ZARN_WARNINGS -Wall -Wextra)
if(ZARN_WERROR)
  list(APPEND ZARN_WARNINGS -Werror)
endif()

if(ZARN_SANITIZE)
  string(REPLACE "," ";" _zarn_san_list "${ZARN_SANITIZE}")
  foreach(s IN LISTS _zarn_san_list)
    add_compile_options(-fsanitize=${s})
    add_link_options(-fsanitize=${s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()

if(ZARN_FUZZ)
  # The first UB report ends the run, so a fuzz or soak run fails on it like on a crash.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

option(ZARN_UNITY_BUILD "Compile a target's C++ files in batches, one compile per batch" ON)
set(ZARN_UNITY_BATCH 8 CACHE STRING "C++ files in one batch of a unity build")
include(${CMAKE_CURRENT_LIST_DIR}/unity_groups.cmake)

# zarn_unity(target [BATCH n] [ACROSS_FOLDERS]): the target's C++ files (those without
# SKIP_UNITY_BUILD_INCLUSION) compiled as batch files that include them, up to n files of one
# folder (or of any, ACROSS_FOLDERS) and one group (cmake/unity_groups.cmake) in a batch, so that
# the headers most of them share are read once a batch. The batch files name their sources by paths
# relative to themselves, not as CMake's own unity build does (absolute paths): their text, and so
# ccache's key, is the same in every clone, which keeps one clone's results for another.
function(zarn_unity target)
  cmake_parse_arguments(Z "ACROSS_FOLDERS" "BATCH" "" ${ARGN})
  if(NOT ZARN_UNITY_BUILD)
    return()
  endif()
  if(NOT Z_BATCH)
    set(Z_BATCH ${ZARN_UNITY_BATCH})
  endif()
  if(Z_BATCH LESS 2)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  # The groups tools/unity-groups gives this target's files (cmake/unity_groups.cmake).
  set(pairs ${ZARN_UNITY_GROUPS_${target}})
  while(pairs)
    list(POP_FRONT pairs path group)
    string(MAKE_C_IDENTIFIER "${path}" id)
    set(_group_of_${id} ${group})
  endwhile()
  set(kept "")
  set(folders "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE abs)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT abs MATCHES "\\.(cpp|cc)$" OR skip OR NOT EXISTS ${abs})
      list(APPEND kept ${src})
      continue()
    endif()
    # Files of one folder (or of the whole target) share a batch, in the groups that keep files
    # whose file-local names collide apart.
    cmake_path(GET abs PARENT_PATH folder)
    if(Z_ACROSS_FOLDERS)
      set(folder ${source_dir})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    string(MAKE_C_IDENTIFIER "${rel}" id)
    set(group 1)
    if(DEFINED _group_of_${id})
      set(group ${_group_of_${id}})
    endif()
    string(MAKE_C_IDENTIFIER "${folder}_${group}" key)
    if(NOT DEFINED _files_${key})
      list(APPEND folders ${key})
      file(RELATIVE_PATH folder_name ${PROJECT_SOURCE_DIR} ${folder})
      string(MAKE_C_IDENTIFIER "${folder_name}" name)
      if(NOT group EQUAL 1)
        string(APPEND name "_g${group}")
      endif()
      set(_name_${key} ${name})
    endif()
    list(APPEND _files_${key} ${abs})
  endforeach()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/unity/${target})
  set(across "")
  if(Z_ACROSS_FOLDERS)
    set(across " across folders")
  endif()
  set(batches "")
  foreach(key IN LISTS folders)
    list(SORT _files_${key})
    list(LENGTH _files_${key} n)
    if(n EQUAL 1)
      list(APPEND kept ${_files_${key}})
      continue()
    endif()
    # Batches of BATCH files in order, so that a file added or removed changes the batches from
    # its own on, not those before it.
    math(EXPR count "(${n} + ${Z_BATCH} - 1) / ${Z_BATCH}")
    set(batch_name ${_name_${key}})
    set(i 0)
    foreach(b RANGE 1 ${count})
      math(EXPR end "${b} * ${Z_BATCH}")
      if(end GREATER n)
        set(end ${n})
      endif()
      set(text "// batches of ${Z_BATCH}${across}\n")
      while(i LESS end)
        list(GET _files_${key} ${i} file)
        file(RELATIVE_PATH rel ${out_dir} ${file})
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR i "${i} + 1")
      endwhile()
      set(batch ${out_dir}/${batch_name}_${b}.cpp)
      file(GENERATE OUTPUT ${batch} CONTENT "${text}")
      list(APPEND batches ${batch})
      # A type of a file's anonymous namespace is one of the batch's own: GCC's warning about
      # such types in other files (meant for headers) does not apply.
      set_source_files_properties(${batch} PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()

# zarn_library(name SOURCES... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [FPSTRICT] [UNITY_BATCH n]
#              [PRECOMPILE headers...])
# A static library with its public headers in include/ beside src/. PRECOMPILE names headers most
# of its files include (<...> or paths), made into a precompiled header of the library's own: a
# library of many batches reads them once, not once a batch.
option(ZARN_PCH "Libraries that name headers to precompile precompile them" ON)
function(zarn_library name)
  cmake_parse_arguments(Z "FPSTRICT" "UNITY_BATCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;PRECOMPILE" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
  zarn_unity(${name} BATCH ${Z_UNITY_BATCH})
  if(Z_PRECOMPILE AND ZARN_PCH)
    target_precompile_headers(${name} PRIVATE ${Z_PRECOMPILE})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ZARN_WARNINGS})
  if(Z_FPSTRICT)
    target_compile_options(${name} PRIVATE -ffp-contract=off)
  endif()
  target_link_libraries(${name} PUBLIC ${Z_PUBLIC_LIBS} PRIVATE ${Z_PRIVATE_LIBS})
endfunction()

# A build that runs a few tests only (the thread-sanitizer one) names their files here, as a regular
# expression on paths from the source root: a test binary with matching sources keeps only those.
set(ZARN_TEST_SOURCE_FILTER "" CACHE STRING "Test binaries with sources matching this keep only those")

# The test binaries' own flags: warnings, and their code at -Og. It drives the libraries (built as
# the program is), and the expanded assertion macros compile in a quarter less time than at -O1
# (15-35 % on the largest test files), while the code keeps -O1's cheap optimisations.
function(zarn_test_flags target)
  # -pthread everywhere (some libraries' flags bring it), so that one precompiled header fits all.
  target_compile_options(${target} PRIVATE ${ZARN_WARNINGS} -pthread)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()

# One precompiled header of GoogleTest alone, made once by a stub program with the test binaries'
# flags and used by each of their batches. (A larger one, with much of the standard library, cost
# more time mapping it into every file than it saved when each test file was compiled on its own.)
# ccache takes it with the sloppiness tools/lib.sh sets.
option(ZARN_TEST_PCH "Test binaries share a precompiled header of GoogleTest" ON)
function(zarn_test_pch target)
  if(NOT ZARN_TEST_PCH)
    return()
  endif()
  if(NOT TARGET zarn_test_pch)
    set(stub ${PROJECT_BINARY_DIR}/zarn_test_pch.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "int main() { return 0; }\n")
    endif()
    add_executable(zarn_test_pch ${stub})
    zarn_test_flags(zarn_test_pch)
    target_link_libraries(zarn_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(zarn_test_pch PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM zarn_test_pch)
endfunction()

# zarn_tests(prefix SOURCES... LIBS... [PROGRAM_SUITES suites...] [LONG_SUITES suites...]
#            [OWN_PROCESS_SUITES suites...] [UNITY_BATCH n])
# One GoogleTest binary per library. Its suites are registered in CTest as "<prefix>.<Suite>", each
# run in one process: a binary's start (a Vulkan instance and device under the validation layer
# for the renderer's) cost more than most of its tests, and the shared device is made once a
# suite, not once a test (a process a test, the renderer application's tests took three times the
# processor time, and all but the program's a third more).
# OWN_PROCESS_SUITES are suites whose tests need a process each (they set up state a process sets
# up once); they, PROGRAM_SUITES and LONG_SUITES are registered a test each, as
# "<prefix>.<Suite>.<Test>", and so is every test with -DZARN_TESTS_BY_SUITE=OFF. The tests of
# PROGRAM_SUITES run the whole program (its window, renderer and game threads): CTest runs one of
# them at a time (they share the test display), counted as two processors (the game and the
# renderer keep about one and a half cores busy), and gives it a time limit above the hang guards
# of its own waits. Other tests run beside it: counted as the whole machine, on two cores it ran
# alone, and its serial chain was most of the tests' wall time.
# A cold clone has no timings of its own, and CTest then starts the tests in the order they were
# added: the program tests, last of all, ran their chain on two cores with little beside it. So
# they carry the highest cost (CTest starts the costliest first), and LONG_SUITES (a cartridge's
# boot, a whole run of the program outside that chain: tens of seconds each) the next.
option(ZARN_TESTS_BY_SUITE "CTest runs the tests of a suite in one process" ON)
function(zarn_tests prefix)
  if(NOT ZARN_BUILD_TESTS OR ZARN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Z "" "UNITY_BATCH" "SOURCES;LIBS;PROGRAM_SUITES;LONG_SUITES;OWN_PROCESS_SUITES" ${ARGN})
  if(NOT Z_SOURCES)
    return()
  endif()
  if(ZARN_TEST_SOURCE_FILTER)
    set(kept "")
    foreach(src IN LISTS Z_SOURCES)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE abs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      if(rel MATCHES "${ZARN_TEST_SOURCE_FILTER}")
        list(APPEND kept ${src})
      endif()
    endforeach()
    if(kept)
      set(Z_SOURCES ${kept})
    endif()
  endif()
  set(target ${prefix}_tests)
  add_executable(${target} ${Z_SOURCES})
  # A test binary's files share GoogleTest and their fixtures wherever they lie.
  zarn_unity(${target} BATCH ${Z_UNITY_BATCH} ACROSS_FOLDERS)
  zarn_test_flags(${target})
  zarn_test_pch(${target})
  target_link_libraries(${target} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # One variable per property: a list in a property's value would be split into further names.
  set(environment ENVIRONMENT "ZARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "ZARN_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
  set(program_properties RESOURCE_LOCK zarn_program PROCESSORS 2 TIMEOUT 1800 COST 1000)
  set(long_properties COST 100)
  set(own_process_properties "")
  set(apart "")
  foreach(kind IN ITEMS PROGRAM LONG OWN_PROCESS)
    if(NOT Z_${kind}_SUITES)
      continue()
    endif()
    list(TRANSFORM Z_${kind}_SUITES APPEND ".*" OUTPUT_VARIABLE suites)
    list(APPEND apart ${suites})
    list(JOIN suites ":" filter)
    string(TOLOWER "${kind}" kind)
    gtest_discover_tests(${target}
      TEST_PREFIX "${prefix}."
      TEST_FILTER "${filter}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${environment} ${${kind}_properties})
  endforeach()
  set(others_filter "*")
  if(apart)
    list(JOIN apart ":" apart)
    set(others_filter "-${apart}")
  endif()
  if(ZARN_TESTS_BY_SUITE)
    # Listed when CTest starts, as gtest_discover_tests' PRE_TEST mode does (cmake/suite_tests.cmake).
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
  set(TEST_PREFIX [==[${prefix}]==])
  set(TEST_FILTER [==[${others_filter}]==])
  set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(TEST_SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
  set(TEST_BINARY_DIR [==[${PROJECT_BINARY_DIR}]==])
  set(CTEST_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
  set(DISCOVERY_TIMEOUT 60)
  include([==[${PROJECT_SOURCE_DIR}/cmake/suite_tests.cmake]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    TEST_FILTER "${others_filter}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${environment})
endfunction()

# zarn_bench(name SOURCES... LIBS...): a Google Benchmark binary under bench/.
function(zarn_bench name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${Z_SOURCES})
  zarn_unity(bench_${name})
  target_compile_options(bench_${name} PRIVATE ${ZARN_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${Z_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# zarn_fuzz(name SOURCES... LIBS...): a libFuzzer target; tools/test runs each briefly.
function(zarn_fuzz name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${Z_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${Z_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers fuzz_${name})
endfunction()

# zarn_embed(target symbol file): compiles the bytes of file into target as
#   extern const unsigned char symbol[]; extern const unsigned long long symbol_size;
function(zarn_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND zarn_embed_tool ${file} ${symbol} ${out}
    DEPENDS zarn_embed_tool ${file}
    COMMENT "Embedding ${symbol}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# zarn_spirv(target symbol file): compiles a GLSL shader (stage from its extension: .vert, .frag,
# .comp, ...) to SPIR-V with glslang at build time and embeds it as zarn_embed does.
function(zarn_spirv target symbol file)
  find_program(ZARN_GLSLANG glslangValidator REQUIRED)
  set(spv ${CMAKE_CURRENT_BINARY_DIR}/spirv/${symbol}.spv)
  add_custom_command(OUTPUT ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/spirv
    COMMAND ${ZARN_GLSLANG} -V --target-env vulkan1.2 --quiet -o ${spv} ${file}
    DEPENDS ${file}
    COMMENT "Compiling ${symbol} to SPIR-V")
  zarn_embed(${target} ${symbol} ${spv})
endfunction()
