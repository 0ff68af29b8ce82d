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

# zarn_library(name SOURCES... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [FPSTRICT])
# A static library with its public headers in include/ beside src/.
function(zarn_library name)
  cmake_parse_arguments(Z "FPSTRICT" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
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

# zarn_tests(prefix SOURCES... LIBS... [PROGRAM_SUITES suites...])
# One GoogleTest binary per library, registered in CTest as "<prefix>.<Suite>.<Test>". The tests of
# PROGRAM_SUITES run the whole program (its window, renderer and game threads): CTest runs one of
# them at a time, counted as several processors so that few other tests share the machine with it,
# and gives it a time limit above the hang guards of its own waits.
function(zarn_tests prefix)
  if(NOT ZARN_BUILD_TESTS OR ZARN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS;PROGRAM_SUITES" ${ARGN})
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
  target_compile_options(${target} PRIVATE ${ZARN_WARNINGS})
  # The tests' own code at -Og: it drives the libraries (built as the program is), and the
  # expanded assertion macros compile in a quarter less time than at -O1 (15-35 % on the largest
  # test files), while the code keeps -O1's cheap optimisations. (A precompiled header of
  # GoogleTest and the standard library was tried and left out: here, mapping it into each compile
  # cost more system time than the parsing it saved.)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -Og)
  endif()
  target_link_libraries(${target} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # One variable per property: a list in a property's value would be split into further names.
  set(environment ENVIRONMENT "ZARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "ZARN_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
  set(others "")
  if(Z_PROGRAM_SUITES)
    list(TRANSFORM Z_PROGRAM_SUITES APPEND ".*")
    list(JOIN Z_PROGRAM_SUITES ":" programs)
    set(others TEST_FILTER "-${programs}")
    gtest_discover_tests(${target}
      TEST_PREFIX "${prefix}."
      TEST_FILTER "${programs}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${environment} RESOURCE_LOCK zarn_program PROCESSORS 4 TIMEOUT 1800)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    ${others}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${environment})
endfunction()

# zarn_bench(name SOURCES... LIBS...): a Google Benchmark binary under bench/.
function(zarn_bench name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${Z_SOURCES})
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
