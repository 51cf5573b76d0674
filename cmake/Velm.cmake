# Helpers shared by every deliverable.

# velm_library(<name> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A shared library of one deliverable; headers are included relative to the
# repository root.
function(velm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
endfunction()

# velm_test(<name> SOURCES ... LIBS ... [ENV k=v ...])
# One GoogleTest executable in build/tests, its cases discovered by name.
function(velm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_TEST_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  # Extra environment goes through `cmake -E env` as the test launcher: a list
  # in the ENVIRONMENT property does not survive the discovery step.
  if(A_ENV)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${A_ENV}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELM_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
               TIMEOUT 300)
endfunction()

# velm_bench(<name> SOURCES ... LIBS ...)
# One Google Benchmark executable in build/bench; `make bench` runs them all.
function(velm_bench name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
