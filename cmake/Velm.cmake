# Helpers shared by every deliverable.

# velm_library(<name> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [OWN_SYMBOLS])
# A shared library of one deliverable; headers are included relative to the
# repository root. OWN_SYMBOLS (the plug-in engines) binds the library's
# references to its own definitions (-Bsymbolic): engines define classes of
# the same name (each its own AIF clustering, for one), and a process that
# loads two of them must still run each one's own. A program that links such
# a library (tests do) is compiled to reach the library's data through the
# GOT (-fPIC): a copy relocation would give the program a second copy of a
# variable that the library no longer sees.
function(velm_library name)
  cmake_parse_arguments(A "OWN_SYMBOLS" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  if(A_OWN_SYMBOLS)
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
    target_compile_options(${name} INTERFACE -fPIC)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELM_LIBRARIES ${name})
  # Imported targets are seen only in the folder that found them and below:
  # what they pass on is read there, once the folder is done (a deferred
  # call's arguments are read when it runs, so the name goes in now).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velm_layer_targets [[${name}]])")
endfunction()

# The targets that are not velm libraries reached from `lib`'s links, each
# with what it passes on, as lines of the layer map.
function(_velm_layer_targets lib)
  get_property(libraries GLOBAL PROPERTY VELM_LIBRARIES)
  get_property(lines GLOBAL PROPERTY VELM_LAYER_TARGETS)
  get_target_property(todo ${lib} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  set(seen "")
  list(LENGTH todo left)
  while(left GREATER 0)
    list(POP_FRONT todo item)
    list(LENGTH todo left)
    string(REGEX REPLACE "^\\$<(LINK_ONLY|BUILD_INTERFACE):(.*)>$" "\\2" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen OR item IN_LIST libraries)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
    if(NOT passed)
      set(passed "")
    endif()
    set(line "${item}\ttarget\t${passed}")
    # One line a target; list(APPEND) would split its ';'.
    string(REPLACE ";" "|" line "${line}")
    if(NOT line IN_LIST lines)
      list(APPEND lines "${line}")
    endif()
    list(APPEND todo ${passed})
    list(LENGTH todo left)
  endwhile()
  set_property(GLOBAL PROPERTY VELM_LAYER_TARGETS "${lines}")
endfunction()

# velm_layer_map(<file>)
# At the end of the top folder, once every target exists: writes what each
# library made by velm_library links, and what the other targets it reaches
# pass on, for cmake/layer-check; then every other target of the project
# (programs, tests, benchmarks, their set-up libraries) with what it links.
# One line a target: name, its kind ("library", "target" for what libraries
# reach outside the project, "program" or "test"), the linked names separated
# by ";" ("|" on target lines), and the target's source folder relative to the
# top ("" outside it), split by tabs. A test is a target of velm_test,
# velm_test_env or velm_bench, or one marked VELM_TEST_ONLY, or one whose
# sources all lie in tests/ or bench/ folders.
function(velm_layer_map file)
  # After the libraries' own deferred calls of that folder.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _velm_write_layer_map [[${file}]])")
endfunction()

function(_velm_folder_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _velm_folder_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_velm_folder_of target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  if(rel MATCHES "^\\.\\.")
    set(rel "")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

function(_velm_is_test target out)
  get_target_property(marked ${target} VELM_TEST_ONLY)
  if(marked)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(sources "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${target} SOURCES)
  endif()
  set(test FALSE)
  foreach(src IN LISTS sources)
    if(src MATCHES "(^|/)(tests|bench)/")
      set(test TRUE)
    else()
      set(test FALSE)
      break()
    endif()
  endforeach()
  set(${out} ${test} PARENT_SCOPE)
endfunction()

function(_velm_write_layer_map file)
  get_property(libraries GLOBAL PROPERTY VELM_LIBRARIES)
  get_property(targets GLOBAL PROPERTY VELM_LAYER_TARGETS)
  set(text "# written by velm_layer_map (cmake/Velm.cmake) for cmake/layer-check\n")
  foreach(lib IN LISTS libraries)
    get_target_property(linked ${lib} LINK_LIBRARIES)
    if(NOT linked)
      set(linked "")
    endif()
    _velm_folder_of(${lib} folder)
    string(APPEND text "${lib}\tlibrary\t${linked}\t${folder}\n")
  endforeach()
  foreach(line IN LISTS targets)
    string(APPEND text "${line}\n")
  endforeach()
  _velm_folder_targets(${CMAKE_SOURCE_DIR} all)
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(t IN_LIST libraries OR type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(linked ${t} LINK_LIBRARIES)
    endif()
    if(NOT linked)
      set(linked "")
    endif()
    _velm_folder_of(${t} folder)
    _velm_is_test(${t} test)
    if(test)
      set(kind test)
    else()
      set(kind program)
    endif()
    string(APPEND text "${t}\t${kind}\t${linked}\t${folder}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# What every test program shares, set here once: where the tests write (a
# scratch root per build tree, handed over as $VELM_TEST_TMP so that build
# trees side by side never share files) and the folder of the public DICOM
# samples that some tests read when they are installed (Debian's
# python3-pydicom), compiled in as VELM_PUBLIC_SAMPLES, ending with '/'.
set(VELM_TEST_TMP ${CMAKE_BINARY_DIR}/testtmp)
set(VELM_PUBLIC_SAMPLES "/usr/lib/python3/dist-packages/pydicom/data/test_files/" CACHE PATH
    "Folder of the public DICOM sample files that tests read when present")
set(VELM_PUBLIC_SAMPLES_DIR "${VELM_PUBLIC_SAMPLES}")
if(NOT VELM_PUBLIC_SAMPLES_DIR MATCHES "/$")
  string(APPEND VELM_PUBLIC_SAMPLES_DIR "/")
endif()
add_library(velm_test_settings INTERFACE)
target_compile_definitions(velm_test_settings INTERFACE VELM_PUBLIC_SAMPLES="${VELM_PUBLIC_SAMPLES_DIR}")
# Test code runs once per case: at -O1 it compiles in about a fifth less time
# and the suite runs as fast, while the libraries under test keep their -O2
# (the last -O on the command line wins).
target_compile_options(velm_test_settings INTERFACE $<$<CONFIG:Release>:-O1>)

# dicom3tools' dciodvfy judges the DICOM files the program writes
# (testsupport/DicomValidator.h); a test program lists the target among its LIBS.
find_program(VELM_DCIODVFY dciodvfy)
if(NOT VELM_DCIODVFY)
  message(FATAL_ERROR "dicom3tools' dciodvfy missing: run make deps")
endif()
add_library(velm_dicom_validator INTERFACE)
target_compile_definitions(velm_dicom_validator INTERFACE VELM_DCIODVFY="${VELM_DCIODVFY}")

# Under the sanitizers the programs a test starts run without the leak check
# (testsupport/ChildLeakCheck.cpp says why); the test program itself keeps it.
if(VELM_SANITIZE)
  add_library(velm_child_leak_check OBJECT ${CMAKE_SOURCE_DIR}/testsupport/ChildLeakCheck.cpp)
  set_target_properties(velm_child_leak_check PROPERTIES VELM_TEST_ONLY TRUE)
endif()

# velm_test(<name> SOURCES ... LIBS ... [ENV k=v ...])
# One GoogleTest executable in build/tests, its cases discovered by name.
function(velm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_TEST_DIR} VELM_TEST_ONLY TRUE)
  target_link_libraries(${name} PRIVATE ${A_LIBS} velm_test_settings GTest::gtest_main GTest::gmock
                                        Threads::Threads)
  if(VELM_SANITIZE)
    target_link_libraries(${name} PRIVATE velm_child_leak_check)
  endif()
  # Extra environment goes through `cmake -E env` as the test launcher: a list
  # in the ENVIRONMENT property does not survive the discovery step.
  # Under the sanitizers every program runs through cmake/lsan-guard.
  set(launcher "")
  if(VELM_SANITIZE)
    set(launcher "${CMAKE_SOURCE_DIR}/cmake/lsan-guard")
  endif()
  if(A_ENV)
    list(APPEND launcher "${CMAKE_COMMAND}" -E env ${A_ENV})
  endif()
  if(launcher)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELM_TEST_TMP=${VELM_TEST_TMP}"
               TIMEOUT 300)
endfunction()

# velm_test_env(<name> SOURCES ... LIBS ...)
# The test set-up that several test programs of a deliverable share, compiled
# once as an OBJECT library; a test program lists it among its LIBS.
function(velm_test_env name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  set_target_properties(${name} PROPERTIES VELM_TEST_ONLY TRUE)
  target_link_libraries(${name} PUBLIC ${A_LIBS} velm_test_settings GTest::gtest)
endfunction()

# Debian's python3 runs the benchmarks' peers and the tests' reference
# scripts: a python3 earlier on the PATH may lack NumPy, SciPy, DIPY or
# NiBabel.
find_program(VELM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VELM_PYTHON3)
  find_program(VELM_PYTHON3 python3)
endif()

# velm_session_test(<name> <script> SCREEN <w>x<h> SCRATCH <folder> TIMEOUT <s> [ARGS ...])
# A scripted session through the real program on a virtual X display of its
# own: the script gets the program, its scratch folder under $VELM_TEST_TMP,
# the main window's caption, then ARGS. It runs alone, its waits sized for a
# machine the rest of the suite does not load; under the sanitizers without
# the leak check, which on a real X display reports what the display stack
# keeps.
function(velm_session_test name script)
  cmake_parse_arguments(A "" "SCREEN;SCRATCH;TIMEOUT" "ARGS" ${ARGN})
  find_program(VELM_XVFB_RUN xvfb-run REQUIRED)
  set(env "")
  if(VELM_SANITIZE)
    set(env ${CMAKE_COMMAND} -E env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  add_test(NAME ${name}
    COMMAND ${env} sh ${CMAKE_SOURCE_DIR}/cmake/xvfb-spread ${VELM_XVFB_RUN} -s "-screen 0 ${A_SCREEN}x24"
            ${VELM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/${script} $<TARGET_FILE:velmorane>
            ${VELM_TEST_TMP}/${A_SCRATCH} "Velmorane v${PROJECT_VERSION}" ${A_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} RUN_SERIAL ON)
endfunction()

# velm_bench(<name> SOURCES ... LIBS ... [PEER <script>])
# One Google Benchmark executable in build/bench, with the shared ratio
# reporter (benchsupport/RatioReporter.h); `make bench` runs them all. The
# program is compiled with the python3 that runs peers (VELM_PEER_PYTHON)
# and, given PEER, the peer script beside it (VELM_PEER_SCRIPT, relative to
# the calling folder). A sanitizer tree builds them only when asked by name:
# no test runs them there.
function(velm_bench name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "PEER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELM_BENCH_DIR} VELM_TEST_ONLY TRUE)
  if(VELM_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} velm_bench_support benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELM_PEER_PYTHON="${VELM_PYTHON3}")
  if(A_PEER)
    cmake_path(ABSOLUTE_PATH A_PEER BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE VELM_PEER_SCRIPT="${A_PEER}")
  endif()
endfunction()
