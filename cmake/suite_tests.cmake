# Run by CTest before the tests (the include file zarn_tests writes): lists the suites of a
# GoogleTest binary and registers one test a suite, "<prefix>.<Suite>", that runs the suite's
# tests in one process. Listed again at each run (a few milliseconds a binary), so that a change of
# the filter needs no new build.
#   TEST_EXECUTABLE TEST_PREFIX TEST_FILTER TEST_WORKING_DIR TEST_SOURCE_DIR TEST_BINARY_DIR
#   CTEST_FILE DISCOVERY_TIMEOUT
# A test that fails in their place, so that a binary whose suites are not known is not left out.
function(zarn_suite_failure name why)
  file(WRITE "${CTEST_FILE}" "add_test([==[${TEST_PREFIX}.${name}]==] /bin/sh -c [==[echo \"$0 ${why}\" >&2; exit 1]==] [==[${TEST_EXECUTABLE}]==])\n")
endfunction()

function(zarn_suite_tests)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${TEST_FILTER}"
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    zarn_suite_failure(LIST_FAILED "could not list its tests: ${result}")
    return()
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suite "")
  set(suites "")
  set(listed "")
  foreach(line IN LISTS lines)
    # Suites start in the first column ("Suite." with a comment for typed ones), tests are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND listed "${suite}.*")
      if(suite MATCHES "^DISABLED_")
        set(suite "")
      endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      # Disabled tests stay out of the count; GoogleTest does not run them.
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        if(NOT DEFINED _count_${suite})
          list(APPEND suites "${suite}")
          set(_count_${suite} 0)
        endif()
        math(EXPR _count_${suite} "${_count_${suite}} + 1")
      endif()
    endif()
  endforeach()
  # GoogleTest's own list of the suites read here must be the whole list: a suite this reading
  # missed would not run at all.
  if(NOT listed)
    file(WRITE "${CTEST_FILE}" "")
    return()
  endif()
  list(JOIN listed ":" listed)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${listed}"
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE again
    RESULT_VARIABLE result)
  string(REPLACE ";" "\\;" again "${again}")
  if(NOT result EQUAL 0 OR NOT again STREQUAL output)
    zarn_suite_failure(SUITES_MISSED "has suites its list of tests was not read to have")
    return()
  endif()
  set(text "")
  foreach(suite IN LISTS suites)
    # A hang guard of the suite's own: each of its tests keeps the 300 s of one run alone, the
    # rest of them well above what they take on a loaded machine.
    math(EXPR timeout "300 + 60 * (${_count_${suite}} - 1)")
    set(name "${TEST_PREFIX}.${suite}")
    string(APPEND text
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${timeout} ENVIRONMENT [==[ZARN_SOURCE_DIR=${TEST_SOURCE_DIR}]==]"
      " ENVIRONMENT_MODIFICATION [==[ZARN_BINARY_DIR=set:${TEST_BINARY_DIR}]==])\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${text}")
endfunction()

zarn_suite_tests()
include("${CTEST_FILE}")
