# Run by ctest, from the include file lumivale_test writes: lists a test program's suites (again whenever
# the program is newer than the list) and adds one test per suite, named <folder>.<suite>. One process per
# suite rather than per test case: a test program's start (sanitizers, Qt, every library) costs about a
# second of CPU, which some 1,900 test cases each paid.
if(NOT EXISTS "${LUMIVALE_TEST_PROGRAM}")
  add_test("${LUMIVALE_TEST_FOLDER}_NOT_BUILT" "${LUMIVALE_TEST_FOLDER}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${LUMIVALE_TEST_LIST}" OR NOT "${LUMIVALE_TEST_LIST}" IS_NEWER_THAN "${LUMIVALE_TEST_PROGRAM}"
   OR NOT "${LUMIVALE_TEST_LIST}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${LUMIVALE_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${LUMIVALE_TEST_DIR}" TIMEOUT 120
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${LUMIVALE_TEST_PROGRAM} could not list its tests (${result}):\n${errors}")
  endif()
  # A suite starts in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); its tests are
  # indented below it.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_")
      set(name "${LUMIVALE_TEST_FOLDER}.${suite}")
      string(APPEND tests
        "add_test([==[${name}]==] [==[${LUMIVALE_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${LUMIVALE_TEST_DIR}]==]"
        " ENVIRONMENT [==[${LUMIVALE_TEST_ENVIRONMENT}]==])\n")
    endif()
  endforeach()
  file(WRITE "${LUMIVALE_TEST_LIST}.new" "${tests}")
  file(RENAME "${LUMIVALE_TEST_LIST}.new" "${LUMIVALE_TEST_LIST}")
endif()
include("${LUMIVALE_TEST_LIST}")
