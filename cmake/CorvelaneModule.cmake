# SPDX-License-Identifier: GPL-3.0-or-later
# corvelane_module(NAME [FOLDERS_APART] DEPS <targets...> [EXCLUDE <subfolders...>])
# One static library per top-level folder; its sources are every .cpp below the folder,
# so adding a file needs no edit here. EXCLUDE names subfolders built as targets of their own.
# FOLDERS_APART keeps each folder's files in units of their own even when the folder is small
# (see corvelane_module_unity).
function(corvelane_module name)
  cmake_parse_arguments(ARG "FOLDERS_APART" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A folder without code yet: its dependents still link what it would.
    add_library(cvl_${name} INTERFACE)
    target_include_directories(cvl_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(cvl_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(apart "")
  if(ARG_FOLDERS_APART)
    set(apart FOLDERS_APART)
  endif()
  corvelane_module_unity(sources ${name} ${apart} ${sources})
  add_library(cvl_${name} STATIC ${sources})
  target_include_directories(cvl_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_include_directories(cvl_${name} PRIVATE "${CORVELANE_GENERATED_DIR}")
  target_link_libraries(cvl_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  target_compile_definitions(cvl_${name} PRIVATE
    CORVELANE_VERSION="${PROJECT_VERSION}"
    CORVELANE_BUILD_NUMBER="${CORVELANE_BUILD_NUMBER}")
  if(CORVELANE_PCH)
    corvelane_module_pch(cvl_${name} ${ARG_DEPS})
  endif()
endfunction()

# corvelane_links_position_independent(OUT_VAR <targets...>)
# TRUE when a target among these or what they link asks its users for position-independent code
# (Qt does, with -fPIC): a precompiled header is only usable with the code model it was made for.
function(corvelane_links_position_independent out_var)
  set(pending ${ARGN})
  set(seen "")
  set(result FALSE)
  while(pending)
    list(POP_FRONT pending item)
    # $<LINK_ONLY:x> and other wrapped names: the name inside.
    string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      list(APPEND pending "${aliased}")
      continue()
    endif()
    get_target_property(options "${item}" INTERFACE_COMPILE_OPTIONS)
    get_target_property(pic "${item}" INTERFACE_POSITION_INDEPENDENT_CODE)
    if((options AND "-fPIC" IN_LIST options) OR pic)
      set(result TRUE)
      break()
    endif()
    get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# corvelane_module_pch(TARGET <deps...>)
# The modules' standard headers precompiled once for all of them: every module compiles with the
# same options, so the first module's precompiled header serves the others (one step of about
# 7 seconds instead of one per module). A module built as position-independent code (the Qt ones) cannot
# use it and precompiles its own. The header is named below the source root (found through the
# modules' include folder), so the wrapper CMake writes around it reads the same in every
# checkout: with its full path there, no precompiled header was found by ccache's direct lookup
# in another checkout.
function(corvelane_module_pch target)
  corvelane_links_position_independent(pic ${ARGN})
  get_property(host GLOBAL PROPERTY CORVELANE_MODULE_PCH_HOST)
  if(host AND NOT pic)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE <cmake/ModulePrecompiled.h>)
    if(NOT host AND NOT pic)
      set_property(GLOBAL PROPERTY CORVELANE_MODULE_PCH_HOST ${target})
    endif()
  endif()
endfunction()

# corvelane_test_target(TARGET [OPTIMIZE])
# What every test object shares: line tables instead of full debug information, OPTIMIZE (-O1
# unless given) outside Debug builds (test code is glue; the code under test keeps its own
# flags), and GoogleTest and the standard headers precompiled. Absolute paths come from
# tests/support/SourceTree.h, so only its one object differs between checkouts.
function(corvelane_test_target target)
  set(level -O1)
  if(ARGC GREATER 1)
    set(level "${ARGV1}")
  endif()
  target_include_directories(${target} PRIVATE "${CORVELANE_GENERATED_DIR}")
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${level}> -g1)
  # In a unity file a test file is no longer the main file, and GCC then warns about every test
  # whose fixture sits in the file's anonymous namespace; the test classes never leave it.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # One precompiled test header per optimisation level, made by the first target at that level
  # and used by the others: each program precompiling its own cost 7 seconds apiece. A
  # precompiled header is only usable under the same code model, and the programs that link Qt
  # are compiled as position-independent code, so all test code is. The header is named below
  # the source root for the compiler cache, as the modules' is.
  target_compile_options(${target} PRIVATE -fPIC)
  string(MAKE_C_IDENTIFIER "${level}" key)
  get_property(host GLOBAL PROPERTY CORVELANE_TEST_PCH_HOST_${key})
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE <tests/support/TestPrecompiled.h>)
    set_property(GLOBAL PROPERTY CORVELANE_TEST_PCH_HOST_${key} ${target})
  endif()
endfunction()

# corvelane_unity_units(OUT_VAR DIR WHAT BATCH GROUP [POOL NAME BELOW COUNT]
#                       <paths below the source root...>)
# Writes the translation units that compile these files, BATCH to a unit (a group with more is
# split evenly), into DIR, and sets OUT_VAR to them. GROUP is FOLDER for a group per folder, or
# the name of the one group all the files make. With FOLDER, POOL puts the files of every
# folder of fewer than COUNT of them into the one group NAME instead. Each unit includes its
# files by their path below the source root, so its text is the same in every checkout and the
# compiler cache still hits from another folder.
function(corvelane_unity_units out_var dir what batch group)
  cmake_parse_arguments(PARSE_ARGV 5 ARG "" "POOL;BELOW" "")
  set(files ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_POOL)
    foreach(relative IN LISTS files)
      get_filename_component(folder "${relative}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      math(EXPR in_folder_${key} "${in_folder_${key}} + 1")
    endforeach()
  endif()
  set(folders "")
  foreach(relative IN LISTS files)
    if(group STREQUAL "FOLDER")
      get_filename_component(folder "${relative}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(ARG_POOL AND in_folder_${key} LESS ARG_BELOW)
        set(key "${ARG_POOL}")
      endif()
    else()
      set(key "${group}")
    endif()
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key} "")
    endif()
    list(APPEND files_${key} "${relative}")
  endforeach()
  set(generated "")
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} count)
    math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
    math(EXPR last "${batches} - 1")
    foreach(index_of_batch RANGE ${last})
      set(content "// Generated by cmake/CorvelaneModule.cmake: ${what} compiled as one translation unit.\n")
      set(index 0)
      foreach(relative IN LISTS files_${key})
        math(EXPR slot "${index} * ${batches} / ${count}")
        if(slot EQUAL index_of_batch)
          string(APPEND content "#include \"${relative}\"\n")
        endif()
        math(EXPR index "${index} + 1")
      endforeach()
      set(unity "${dir}/${key}_${index_of_batch}.cpp")
      file(CONFIGURE OUTPUT "${unity}" CONTENT "${content}" @ONLY)
      list(APPEND generated "${unity}")
    endforeach()
  endforeach()
  # Units left over from another batch size would only mislead whoever reads the folder.
  file(GLOB stale "${dir}/*.cpp")
  if(generated)
    list(REMOVE_ITEM stale ${generated})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()

# corvelane_split_listed(ALONE_VAR TOGETHER_VAR LISTED <sources...>)
# Sources to compile on their own (ALONE_VAR, as given): those whose path below the source root
# is in LISTED, and those with compile options of their own. The others go to TOGETHER_VAR, as
# paths below the source root.
function(corvelane_split_listed alone_var together_var listed)
  set(alone "")
  set(together "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    if(relative IN_LIST listed OR options)
      list(APPEND alone "${source}")
    else()
      list(APPEND together "${relative}")
    endif()
  endforeach()
  set(${alone_var} ${alone} PARENT_SCOPE)
  set(${together_var} ${together} PARENT_SCOPE)
endfunction()

# corvelane_module_unity(VAR NAME [FOLDERS_APART] <sources...>)
# Replaces the module's sources in VAR by units that compile each folder's files together,
# CORVELANE_MODULE_UNITY_BATCH to a unit: apart, every file reads the precompiled header back,
# parses the same project and library headers and instantiates the same templates again; a
# folder compiled together costs a third of that. Compiled together, the files of a unit share
# their anonymous namespaces and file-scope names; a file whose helper collides with another's
# (the compiler says "redefinition" or "ambiguous" in the unit) is listed in
# cmake/unity-alone.txt and compiles on its own. So do files with options of their own.
# The module's folders of fewer than CORVELANE_MODULE_UNITY_POOL files share units of their own
# (NAME_pooled): a unit of one to three files cost nearly twice as much a file as one of
# twenty, most of it the headers every file of the module reads. FOLDERS_APART keeps each
# folder apart all the same (the platform's folders each wrap a C library whose header may
# leak macros into whatever follows it), and a folder of one file then compiles as itself.
function(corvelane_module_unity out_var name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "FOLDERS_APART" "" "")
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  if(CORVELANE_MODULE_UNITY_BATCH LESS 2)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(alone_list "${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${alone_list}")
  file(STRINGS "${alone_list}" lines REGEX "^[^#]")
  set(listed "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t].*$" "" path "${line}")
    list(APPEND listed "${path}")
  endforeach()
  corvelane_split_listed(alone candidates "${listed}" ${sources})
  foreach(relative IN LISTS candidates)
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    math(EXPR count_${key} "${count_${key}} + 1")
  endforeach()
  set(below 2)
  set(pooling OFF)
  if(NOT ARG_FOLDERS_APART AND CORVELANE_MODULE_UNITY_POOL GREATER 2)
    set(below ${CORVELANE_MODULE_UNITY_POOL})
    set(pooling ON)
  endif()
  set(together "")
  set(pooled "")
  foreach(relative IN LISTS candidates)
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT count_${key} LESS below)
      list(APPEND together "${relative}")
    elseif(NOT pooling)
      list(APPEND alone "${PROJECT_SOURCE_DIR}/${relative}")
    else()
      list(APPEND pooled "${relative}")
    endif()
  endforeach()
  # A file with no other to share a unit with compiles as itself.
  list(LENGTH pooled pooled_count)
  set(pool "")
  if(pooled_count EQUAL 1)
    list(APPEND alone "${PROJECT_SOURCE_DIR}/${pooled}")
  elseif(pooled_count GREATER 1)
    list(APPEND together ${pooled})
    set(pool POOL ${name}_pooled BELOW ${below})
  endif()
  corvelane_unity_units(generated "${CMAKE_CURRENT_BINARY_DIR}/unity" "module files"
    ${CORVELANE_MODULE_UNITY_BATCH} FOLDER ${pool} ${together})
  set(${out_var} ${generated} ${alone} PARENT_SCOPE)
endfunction()

# corvelane_unity_batches(OUT_VAR NAME <sources...>)
# Sets OUT_VAR to the test files' translation units and OUT_VAR_fixtures to the other files.
# The test files of a program compiled together, CORVELANE_TEST_UNITY_BATCH to a translation
# unit, whatever their folders: each test file otherwise re-reads the precompiled test framework
# and instantiates and compiles the same templates (the framework's, the fixtures', those of the
# records compared) again; a program's folders test neighbouring code and share most of them,
# and the test files' own namespaces keep their helpers apart. The generated files include the test files by their path
# below the source root, so the compiler cache still hits from a checkout in another folder.
# scripts/unity-wrap-tests.py keeps each file's helpers in a namespace of its own; a file not
# in that form (listed in CORVELANE_UNITY_UNFIT; the UnityTestForm test names it) is compiled
# on its own; so are the shared fixtures (files not named *Test.cpp).
function(corvelane_unity_batches out_var name)
  set(sources ${ARGN})
  set(fixtures "")
  set(tests "")
  foreach(source IN LISTS sources)
    if(source MATCHES "Test\\.cpp$")
      list(APPEND tests "${source}")
    else()
      list(APPEND fixtures "${source}")
    endif()
  endforeach()
  set(${out_var}_fixtures ${fixtures} PARENT_SCOPE)
  if(CORVELANE_TEST_UNITY_BATCH LESS 2)
    set(${out_var} ${tests} PARENT_SCOPE)
    return()
  endif()
  corvelane_split_listed(alone together "${CORVELANE_UNITY_UNFIT}" ${tests})
  string(MAKE_C_IDENTIFIER "tests/${name}" group)
  corvelane_unity_units(generated "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}" "test files"
    ${CORVELANE_TEST_UNITY_BATCH} "${group}" ${together})
  set(${out_var} ${generated} ${alone} PARENT_SCOPE)
endfunction()

# A unit of forty test files takes up to 2.4 GB of memory to compile (the streaming tests'
# does): Ninja runs at most as many at once as 2.5 GB fit in the machine's memory, whatever
# its job count, so that a build with a job per core on a machine of many cores and little
# memory does not run out of it.
cmake_host_system_information(RESULT corvelane_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR corvelane_test_unit_jobs "${corvelane_memory_mb} / 2500")
if(corvelane_test_unit_jobs LESS 1)
  set(corvelane_test_unit_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS corvelane_test_units=${corvelane_test_unit_jobs})

# corvelane_tests(NAME DEPS <targets...>)
# One test program per folder of tests/; its cases reach CTest through corvelane_add_tests.
function(corvelane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  corvelane_unity_batches(tests ${name} ${sources})
  if(NOT tests)
    # Fixtures alone (a folder whose tests are still to come): the program is made of them.
    set(tests ${tests_fixtures})
    set(tests_fixtures "")
  endif()
  add_executable(cvl_tests_${name} ${tests})
  set_property(TARGET cvl_tests_${name} PROPERTY JOB_POOL_COMPILE corvelane_test_units)
  target_link_libraries(cvl_tests_${name} PRIVATE ${ARG_DEPS} cvl_test_support GTest::gtest GTest::gmock)
  corvelane_test_target(cvl_tests_${name} ${CORVELANE_TEST_OPTIMIZE})
  # The folder's fixtures (files not named *Test.cpp) keep -O1, as the shared test support
  # does: some compute the references tests compare against (a direct DFT in long double, a DST
  # encoder), and those tests ran four to seven times slower unoptimised.
  if(tests_fixtures)
    # Compiled together too (they are two to four a program): apart, each read the precompiled
    # test header back and parsed the same module headers again, about half their compile time.
    list(LENGTH tests_fixtures fixture_count)
    if(CORVELANE_TEST_UNITY_BATCH GREATER 1 AND fixture_count GREATER 1)
      set(relative_fixtures "")
      foreach(source IN LISTS tests_fixtures)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
        list(APPEND relative_fixtures "${relative}")
      endforeach()
      string(MAKE_C_IDENTIFIER "tests/${name}/fixtures" fixture_group)
      corvelane_unity_units(tests_fixtures "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_fixtures" "test fixtures"
        ${CORVELANE_TEST_UNITY_BATCH} "${fixture_group}" ${relative_fixtures})
    endif()
    add_library(cvl_tests_${name}_fixtures OBJECT ${tests_fixtures})
    target_link_libraries(cvl_tests_${name}_fixtures PUBLIC ${ARG_DEPS} cvl_test_support GTest::gtest GTest::gmock)
    corvelane_test_target(cvl_tests_${name}_fixtures)
    target_link_libraries(cvl_tests_${name} PRIVATE cvl_tests_${name}_fixtures)
  endif()
  # The programs whose tests start the whole composition (and with it the network renderers'
  # discovery) run in a network namespace of their own, which they enter at their start
  # (tests/support/OwnNetwork.h) when their entries ask.
  if(name IN_LIST CORVELANE_TESTS_IN_NETWORK_NAMESPACE)
    set_target_properties(cvl_tests_${name} PROPERTIES CORVELANE_OWN_NETWORK ON)
  endif()
  corvelane_add_tests(cvl_tests_${name} ${name})
endfunction()

# corvelane_add_tests(TARGET LABEL)
# After each link, the program's GoogleTest cases become CTest entries
# (cmake/CorvelaneAddTests.cmake), labelled LABEL: one entry per test suite, run as one process,
# except the suites named in tests/one-process-per-test.txt, which get an entry per test, and
# every test of the program tests (label app), each of which starts the whole player.
function(corvelane_add_tests target label)
  set(every_test_alone OFF)
  if(label STREQUAL "app")
    set(every_test_alone ON)
  endif()
  set(isolated_list "${PROJECT_SOURCE_DIR}/tests/one-process-per-test.txt")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  get_property(executor TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(environment "LC_ALL=C.UTF-8")
  # The sessions' and peers' Python modules compiled once a build, into the build folder, not
  # at every one of the few hundred interpreters a run starts (nor beside the sources), even
  # where the environment asks Python to write no bytecode at all.
  string(APPEND environment "$<SEMICOLON>PYTHONPYCACHEPREFIX=${PROJECT_BINARY_DIR}/python-cache"
         "$<SEMICOLON>PYTHONDONTWRITEBYTECODE=")
  get_property(own_network TARGET ${target} PROPERTY CORVELANE_OWN_NETWORK)
  if(own_network)
    string(APPEND environment "$<SEMICOLON>CORVELANE_TEST_OWN_NETWORK=1")
  endif()
  # A test run alone may take as long as a suite: the window sessions that read every page
  # (the appearance switch, the sweep) take minutes on two loaded cores.
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_EXECUTOR=${executor}"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${ctest_file}"
            -D "ISOLATED_LIST=${isolated_list}"
            -D "COST_LIST=${PROJECT_SOURCE_DIR}/tests/test-costs.txt"
            -D "WAITING_LIST=${PROJECT_SOURCE_DIR}/tests/waiting-tests.txt"
            -D "TEST_TIMEOUT=600"
            -D "SUITE_TIMEOUT=600"
            -D "TEST_ENVIRONMENT=${environment}"
            -D "TEST_LABEL=${label}"
            -D "DISCOVERY_TIMEOUT=60"
            -D "EVERY_TEST_ALONE=${every_test_alone}"
            -P "${PROJECT_SOURCE_DIR}/cmake/CorvelaneAddTests.cmake"
    VERBATIM)
  # A change to the list or to the script rewrites the entries at the next build.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${isolated_list}"
               "${PROJECT_SOURCE_DIR}/cmake/CorvelaneAddTests.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
