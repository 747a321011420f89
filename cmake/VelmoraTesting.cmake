include(GoogleTest)

# velmora_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [NO_MAIN])
# One GoogleTest executable registered with CTest. Test names carry the executable's
# name as a prefix so that `ctest -R model_` picks one area.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# velmora_add_bench(NAME SOURCES a.cpp LIBS lib1): a Google Benchmark executable.
# Benchmarks are built with the project but never run by CTest.
function(velmora_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${ARG_LIBS} benchmark::benchmark_main Threads::Threads)
endfunction()
