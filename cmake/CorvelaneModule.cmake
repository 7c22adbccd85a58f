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
  target_link_libraries(cvl_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  target_compile_definitions(cvl_${name} PRIVATE
    CORVELANE_RESOURCES_BUILD_DIR="${CORVELANE_RESOURCES_BUILD_DIR}"
    CORVELANE_VERSION="${PROJECT_VERSION}"
    CORVELANE_BUILD_NUMBER="${CORVELANE_BUILD_NUMBER}")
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
  target_compile_definitions(cvl_tests_${name} PRIVATE
    CORVELANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CORVELANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(cvl_tests_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
