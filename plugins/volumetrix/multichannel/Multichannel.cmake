# The multi-channel session (multichannel/): the multi-channel domain behind
# TMCDomainInterface and the dynamic analyzer, headless, in `volumetrix`.
target_sources(volumetrix PRIVATE
  multichannel/TMCDomain.cpp
  multichannel/DynamicAnalyzer.cpp
  multichannel/DynamicAnalyzerDCE.cpp
  multichannel/SeedGrower.cpp
  multichannel/LesionMaskEditor.cpp
  multichannel/RegionStatistics.cpp)
target_link_libraries(volumetrix PUBLIC parameters)

# A stand-in plug-in built from the interface header alone, as the
# multi-channel and vessel plug-ins are: it calls the session through the table.
add_library(volumetrix_mc_probe SHARED multichannel/tests/MCPluginProbe.cpp)
target_include_directories(volumetrix_mc_probe PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(volumetrix_mc_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The session's tests run on the main program's window domains; NumPy
# computes the fit and statistics references (the runner of volumetrix_testenv).
velm_test(volumetrix_mc_tests
  SOURCES
    multichannel/tests/TMCDomainTest.cpp
    multichannel/tests/MCInterfaceTest.cpp
    multichannel/tests/DynamicAnalyzerTest.cpp
    multichannel/tests/DCEInputTest.cpp
    multichannel/tests/SeedGrowerTest.cpp
    multichannel/tests/LesionMaskEditorTest.cpp
    multichannel/tests/RegionStatisticsTest.cpp
  LIBS volumetrix_testenv app_core volumetrix_mc_probe)
target_compile_definitions(volumetrix_mc_tests PRIVATE VELM_PALETTE_DIR="${CMAKE_BINARY_DIR}/Palette")

# The DCE input fits against NumPy's vectorised fit (bench only).
velm_bench(volumetrix_mc_dce_bench
  SOURCES bench/MCDCEBench.cpp
  LIBS volumetrix app_core)

# Seed growing and erosion of the lesion editor against scipy (bench only).
velm_bench(volumetrix_seedgrow_bench
  SOURCES bench/SeedGrowBench.cpp
  LIBS volumetrix app_core)
