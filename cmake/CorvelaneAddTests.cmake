# SPDX-License-Identifier: GPL-3.0-or-later
# Run after a test program is linked (cmake -P): lists its GoogleTest cases and writes the CTest
# entries for them into CTEST_FILE. Each test suite is one entry, run as one process
# (--gtest_filter=Suite.*): starting a test program costs tens of milliseconds of dynamic
# loading, and a suite of short tests pays it once instead of once per test. A suite named in
# ISOLATED_LIST gets an entry per test instead (tests that need a process of their own, or slow
# tests that should run side by side with the rest). With EVERY_TEST_ALONE set, every suite is
# treated so: for a program whose every test starts the whole player, a process per test costs
# nothing beside that, and CTest can then spread the tests over the cores instead of one entry
# of twenty such tests deciding when the run ends.
#
# Small suites (at most GROUP_SUITE_TESTS tests) go further: consecutive ones share an entry,
# up to GROUP_TESTS tests (--gtest_filter=A.*:B.*:C.*), as the start of the program costs more
# than their tests. The entry's name is that filter, so `ctest -R Suite` still finds them.
#
# Without the times of an earlier run (a fresh build folder), CTest starts the entries in the
# order of their COST: the tests of the listed suites first, as they are the slow ones, then the
# suites by their number of tests, so that short entries fill the end of the run rather than a
# slow one starting last. An entry named in COST_LIST (tests/test-costs.txt: the seconds an
# earlier run took, then the entry's name) gets 1000 and those seconds instead, whatever its kind:
# the entries known to be slow start first, the longest of them first, instead of in the order of
# their program's listing.
#
# Every entry takes a slot of the "processor" resource (RESOURCE_GROUPS), except those named in
# WAITING_LIST (tests/waiting-tests.txt), which spend their time waiting: the test command gives
# CTest as many of those slots as entries it ran side by side before and lets the waiting ones
# run on top of them. A run without a resource file (a plain `ctest`) passes over the property.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_EXECUTOR (a program to run it through, or empty),
# WORKING_DIR, CTEST_FILE, ISOLATED_LIST, TEST_TIMEOUT (seconds for one test), SUITE_TIMEOUT
# (seconds for a whole suite), TEST_ENVIRONMENT, TEST_LABEL (the CTest label of every entry, so
# that `ctest -L app` runs one program's tests), DISCOVERY_TIMEOUT, EVERY_TEST_ALONE, COST_LIST
# and WAITING_LIST (optional).
cmake_minimum_required(VERSION 3.20)

foreach(required TEST_EXECUTABLE WORKING_DIR CTEST_FILE ISOLATED_LIST TEST_TIMEOUT SUITE_TIMEOUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CorvelaneAddTests.cmake: ${required} is not set")
  endif()
endforeach()
if(NOT DEFINED DISCOVERY_TIMEOUT)
  set(DISCOVERY_TIMEOUT 60)
endif()
if(NOT DEFINED GROUP_SUITE_TESTS)
  set(GROUP_SUITE_TESTS 5)
endif()
if(NOT DEFINED GROUP_TESTS)
  set(GROUP_TESTS 20)
endif()

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}\n${listing_errors}")
endif()

# Suites that keep one entry per test: one name a line, "#" starts a comment.
set(isolated "")
file(STRINGS "${ISOLATED_LIST}" isolated_lines)
foreach(line IN LISTS isolated_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line)
    list(APPEND isolated "${line}")
  endif()
endforeach()

# The seconds of the entries an earlier run found slow: "SECONDS NAME" a line, "#" starts a comment.
if(DEFINED COST_LIST AND EXISTS "${COST_LIST}")
  file(STRINGS "${COST_LIST}" cost_lines)
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([0-9]+)[ \t]+([^ \t#]+)")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" key)
      set(listed_cost_${key} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
# The entries that mostly wait: one name a line, "#" starts a comment.
if(DEFINED WAITING_LIST AND EXISTS "${WAITING_LIST}")
  file(STRINGS "${WAITING_LIST}" waiting_lines)
  foreach(line IN LISTS waiting_lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      string(MAKE_C_IDENTIFIER "${line}" key)
      set(listed_waiting_${key} TRUE)
    endif()
  endforeach()
endif()
# The processor slot the entry `name` takes, as properties in `out`: none for a waiting one.
macro(entry_share out name)
  string(MAKE_C_IDENTIFIER "${name}" share_key)
  if(listed_waiting_${share_key})
    set(${out} "")
  else()
    set(${out} " RESOURCE_GROUPS processor:1")
  endif()
endmacro()

# The COST of the entry `name` in `out`: 1000 and the seconds listed for it, or else `base`.
macro(entry_cost out name base)
  string(MAKE_C_IDENTIFIER "${name}" cost_key)
  if(DEFINED listed_cost_${cost_key})
    math(EXPR ${out} "1000 + ${listed_cost_${cost_key}}")
  else()
    set(${out} ${base})
  endif()
endmacro()

# The listing is "Suite." lines, each followed by "  Test" lines; parameterised ones carry a
# "  # GetParam() = ..." or "  # TypeParam = ..." comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ ]+#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(tests_${key} "")
  elseif(line MATCHES "^  ([^ ]+)$" AND suite)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND tests_${key} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(executor "")
if(TEST_EXECUTOR)
  set(executor "[==[${TEST_EXECUTOR}]==] ")
endif()
set(environment "")
if(TEST_ENVIRONMENT)
  set(environment " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
endif()

set(label "")
if(TEST_LABEL)
  set(label " LABELS [==[${TEST_LABEL}]==]")
endif()

set(script "")
set(entries 0)
set(cases 0)
# The entry that runs the filters `group` (suites joined by ":"), `group_count` tests in all.
set(group "")
set(group_count 0)
macro(flush_group)
  if(group)
    entry_cost(cost "${group}" ${group_count})
    entry_share(share "${group}")
    string(APPEND script
      "add_test([==[${group}]==] ${executor}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${group}]==])\n"
      "set_tests_properties([==[${group}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
      "TIMEOUT ${SUITE_TIMEOUT} COST ${cost}${share}${environment}${label})\n")
    math(EXPR entries "${entries} + 1")
  endif()
  set(group "")
  set(group_count 0)
endmacro()
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(tests ${tests_${key}})
  set(runnable "")
  foreach(test IN LISTS tests)
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^(.*/)?DISABLED_")
      list(APPEND runnable "${test}")
    endif()
  endforeach()
  list(LENGTH runnable count)
  math(EXPR cases "${cases} + ${count}")
  if(suite IN_LIST isolated OR EVERY_TEST_ALONE)
    foreach(test IN LISTS tests)
      set(name "${suite}.${test}")
      entry_cost(cost "${name}" 1000)
      entry_share(share "${name}")
      string(APPEND script
        "add_test([==[${name}]==] ${executor}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${name}]==] --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] TIMEOUT ${TEST_TIMEOUT} COST ${cost}${share}${environment}${label})\n")
      if(NOT test IN_LIST runnable)
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
      math(EXPR entries "${entries} + 1")
    endforeach()
  elseif(count GREATER 0 AND NOT count GREATER GROUP_SUITE_TESTS)
    math(EXPR grown "${group_count} + ${count}")
    if(grown GREATER GROUP_TESTS)
      flush_group()
    endif()
    if(group)
      string(APPEND group ":")
    endif()
    string(APPEND group "${suite}.*")
    math(EXPR group_count "${group_count} + ${count}")
  elseif(count GREATER 0)
    # One entry for the suite. A skipped test inside it does not mark the entry skipped (CTest
    # would then hide a failure beside it); GoogleTest lists the skipped ones in its output.
    set(name "${suite}.*")
    entry_cost(cost "${name}" ${count})
    entry_share(share "${name}")
    string(APPEND script
      "add_test([==[${name}]==] ${executor}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
      "TIMEOUT ${SUITE_TIMEOUT} COST ${cost}${share}${environment}${label})\n")
    math(EXPR entries "${entries} + 1")
  endif()
endforeach()
flush_group()

file(WRITE "${CTEST_FILE}" "# ${cases} GoogleTest cases of ${TEST_EXECUTABLE} in ${entries} CTest entries\n${script}")
