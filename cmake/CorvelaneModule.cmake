# corvelane_module(NAME DEPS <targets...>)
# One static library per top-level folder; its sources are every .cpp below the folder,
# so adding a file needs no edit here.
function(corvelane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    # A folder without code yet: its dependents still link what it would.
    add_library(cvl_${name} INTERFACE)
    target_include_directories(cvl_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(cvl_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(cvl_${name} STATIC ${sources})
  target_include_directories(cvl_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_include_directories(cvl_${name} PRIVATE "${CORVELANE_GENERATED_DIR}")
  target_link_libraries(cvl_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  target_compile_definitions(cvl_${name} PRIVATE
    CORVELANE_VERSION="${PROJECT_VERSION}"
    CORVELANE_BUILD_NUMBER="${CORVELANE_BUILD_NUMBER}")
  if(CORVELANE_PCH)
    target_precompile_headers(cvl_${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/ModulePrecompiled.h")
  endif()
endfunction()

# corvelane_test_target(TARGET)
# What every test object shares: line tables instead of full debug information and -O1 outside
# Debug builds (test code is glue; the code under test keeps its own flags), and GoogleTest,
# GoogleMock and the standard headers precompiled. Absolute paths come from
# tests/support/SourceTree.h, so only its one object differs between checkouts.
function(corvelane_test_target target)
  target_include_directories(${target} PRIVATE "${CORVELANE_GENERATED_DIR}")
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1> -g1)
  target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.h")
endfunction()

# corvelane_tests(NAME DEPS <targets...>)
# One test program per folder of tests/, discovered into CTest case by case.
function(corvelane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(cvl_tests_${name} ${sources})
  target_link_libraries(cvl_tests_${name} PRIVATE ${ARG_DEPS} cvl_test_support GTest::gtest GTest::gmock)
  corvelane_test_target(cvl_tests_${name})
  gtest_discover_tests(cvl_tests_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
