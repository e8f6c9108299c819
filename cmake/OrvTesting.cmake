# Test registration. Every test goes through orv_add_test (orv_add_gtest for
# a GoogleTest program), which runs it under cmake/orv_test_run.py: a program
# that passed but skipped cases, because this machine lacks what they need (a
# second user, Xvfb, PulseAudio, a Vulkan device, a render node), or that ran
# no case at all, is reported to CTest as skipped (SKIP_RETURN_CODE 77), never
# as passed; a failure keeps its own status. The configure fails when a test
# is registered with a bare add_test (orv_check_test_registration) or when the
# system Python the runner and the Python peers need is missing.
if(ORV_BUILD_TESTS)
  # /usr/bin/python3, not a virtual environment's: the RTSP camera needs
  # Debian's GStreamer bindings, and another user must be able to run it.
  find_program(ORV_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
endif()
set(ORV_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/orv_test_run.py)
set(ORV_TEST_SKIP_STATUS 77)
# The skip reason of OpenGL cases in an offscreen registration whose twin
# runs the same program under Xvfb.
set(ORV_SKIP_OPENGL_ELSEWHERE "^needs an X server with OpenGL")

# orv_add_test(NAME <name> COMMAND <program> [<args>...] [WORKING_DIRECTORY <dir>]
#              [EXPECTED_SKIPS <regex>...])
# add_test through the runner. <program> may be an executable target.
# EXPECTED_SKIPS: skip reasons that belong to this registration's design (the
# OpenGL cases of an offscreen registration whose Xvfb twin runs them); such
# skips alone leave the test passed.
function(orv_add_test)
  cmake_parse_arguments(T "" "NAME;WORKING_DIRECTORY" "COMMAND;EXPECTED_SKIPS" ${ARGN})
  if(NOT T_NAME OR NOT T_COMMAND)
    message(FATAL_ERROR "orv_add_test: NAME and COMMAND are needed")
  endif()
  list(POP_FRONT T_COMMAND program)
  if(TARGET ${program})
    get_target_property(_type ${program} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set(program $<TARGET_FILE:${program}>)
    endif()
  endif()
  set(expected "")
  foreach(reason IN LISTS T_EXPECTED_SKIPS)
    list(APPEND expected --expected-skip "${reason}")
  endforeach()
  set(where "")
  if(T_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${ORV_SYSTEM_PYTHON3} ${ORV_TEST_RUNNER} ${expected} -- ${program} ${T_COMMAND}
           ${where})
  set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE ${ORV_TEST_SKIP_STATUS})
  set_property(GLOBAL APPEND PROPERTY ORV_REGISTERED_TESTS ${T_NAME})
  if(ORV_SANITIZE STREQUAL "address")
    get_property(_scheduled DIRECTORY PROPERTY ORV_LEAK_CHECKS_SCHEDULED)
    if(NOT _scheduled)
      set_property(DIRECTORY PROPERTY ORV_LEAK_CHECKS_SCHEDULED TRUE)
      # Labels are set after registration: read them once the folder is done.
      cmake_language(DEFER CALL _orv_leak_checks_off_by_label)
    endif()
  elseif(NOT ORV_SANITIZE)
    get_property(_scheduled DIRECTORY PROPERTY ORV_TEST_COSTS_SCHEDULED)
    if(NOT _scheduled)
      set_property(DIRECTORY PROPERTY ORV_TEST_COSTS_SCHEDULED TRUE)
      cmake_language(DEFER CALL _orv_test_costs_from_timeouts)
    endif()
  endif()
endfunction()

# The order of a parallel run in a plain folder: CTest starts the tests of
# highest COST first, and a new folder has no measured times (the cost file
# of an earlier run), so the long programs, registered late in the tree
# (the client's), started last and ran alone at the end of the run. Their
# time-outs tell them apart: each test without a COST of its own takes its
# TIMEOUT. Only in folders without a sanitizer: a COST set here would
# override the measured times CI seeds the sanitizer folders with
# (.ci/test-times/). Set once the folder is done (time-outs are set after
# registration).
function(_orv_test_costs_from_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} COST cost)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT cost AND timeout)
      set_tests_properties(${test} PROPERTIES COST ${timeout})
    endif()
  endforeach()
endfunction()

# AddressSanitizer builds: the leak check stays off, memory and
# undefined-behaviour checks on, for the tests labelled
# - "client": Qt, QML and OpenSSL keep process-wide state the leak check
#   reports at exit, much of it without a frame of ours to tell the client's
#   own leaks apart;
# - "mesa": programs that draw through Mesa's OpenGL; its driver is loaded and
#   unloaded at run time, so what it keeps is reported with no module a
#   suppression could name.
# Set per test (appended to the run's ASAN_OPTIONS; the last value wins), so
# that one CTest run schedules the whole suite.
function(_orv_leak_checks_off_by_label)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if("client" IN_LIST labels OR "mesa" IN_LIST labels)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
    endif()
  endforeach()
endfunction()

# The optimisation level of test sources in optimised builds (orv_add_gtest).
if(ORV_SANITIZE STREQUAL "thread")
  set(ORV_TEST_OPT_LEVEL -O1)
else()
  set(ORV_TEST_OPT_LEVEL -O0)
endif()

# orv_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#               [ENV <VAR=value...>] [TIMEOUT <seconds>] [RESOURCE_LOCK <names...>]
#               [EXPECTED_SKIPS <regex...>] [SHARDS <count>])
# One GoogleTest program registered as one CTest test. Tests run offscreen unless
# they start their own Xvfb. Tests of the client carry the label "client".
# SHARDS: a long program is registered as <count> CTest tests
# "<name>/<i>of<count>", each running every <count>-th case (GoogleTest's
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), so that one program does not
# bound a whole run however many programs run at once; together they run
# every case once. Each shard is its own process (its own simulator and
# files). scripts/test.sh names the program by the part before the "/".
function(orv_add_gtest name)
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENV;RESOURCE_LOCK;EXPECTED_SKIPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Position-independent like every program of the suite. (A fixed-address
  # form saved the start-up relocations, but mold 1.10 could place its
  # read-only-after-relocation segment inside an unmapped gap, which the
  # loader refuses to start, and it hangs linking such programs without
  # that segment.)
  # The test sources themselves (those in a tests/ folder) are compiled at
  # -O0 in optimised builds: at -O2 GoogleTest's macros and the large fixtures
  # took about half the build's compile time, and -O0 takes 10-20% less than
  # -O1 again (most of what is left is reading the headers); the tests wait
  # on servers, timers and pictures, not on their own code. Not under
  # ThreadSanitizer (-O1 there): little is gained, and the larger -O0 frames
  # put a later test's locals where an earlier test's thread read its own
  # (the thread checker does not see Qt's thread pool hand-off, and reports
  # that as a race). The code under test, library sources a program compiles
  # in included, keeps the build's level.
  # (ORV_TEST_OPT_LEVEL, below.) Such sources are marked ORV_TEST_LEVEL for
  # the precompiled header built at that level (cmake/OrvPch.cmake).
  _orv_test_level_sources(${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ORV_PCH_GTESTS ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(_rel MATCHES "^orv_app/client(/|$)")
    list(APPEND T_LABELS client)
  endif()
  orv_test_shards(${name} "${T_SHARDS}" _tests _shard_envs)
  foreach(_test _shard_env IN ZIP_LISTS _tests _shard_envs)
    orv_add_test(NAME ${_test} COMMAND ${name} EXPECTED_SKIPS ${T_EXPECTED_SKIPS})
    set(_test_env "${_env}")
    if(NOT _shard_env STREQUAL "-")
      string(REPLACE "|" ";" _shard_env "${_shard_env}")
      list(APPEND _test_env ${_shard_env})
    endif()
    set(_test_env "${_test_env};${T_ENV}")
    set_tests_properties(${_test} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_test_env}")
    if(T_LABELS)
      set_tests_properties(${_test} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_RESOURCE_LOCK)
      set_tests_properties(${_test} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
  endforeach()
endfunction()

# orv_test_shards(<name> <count> <names-var> <envs-var>)
# The CTest names of a program registered in <count> shards,
# "<name>/<i>of<count>", and each one's environment, GoogleTest's
# "GTEST_TOTAL_SHARDS=<count>|GTEST_SHARD_INDEX=<i - 1>" ("|" for ";"); a
# count of 1 or less (or none): <name> alone and "-". A program of another
# kind registered so reads the same two variables (the end-to-end
# automation test's cases do).
function(orv_test_shards name count names_var envs_var)
  if(NOT count OR count LESS_EQUAL 1)
    set(${names_var} ${name} PARENT_SCOPE)
    set(${envs_var} "-" PARENT_SCOPE)
    return()
  endif()
  set(_tests "")
  set(_envs "")
  math(EXPR _last "${count} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    list(APPEND _tests "${name}/${_n}of${count}")
    list(APPEND _envs "GTEST_TOTAL_SHARDS=${count}|GTEST_SHARD_INDEX=${_i}")
  endforeach()
  set(${names_var} ${_tests} PARENT_SCOPE)
  set(${envs_var} ${_envs} PARENT_SCOPE)
endfunction()

# orv_add_test_objects(<name> SOURCES <files...> [LIBS <targets...>]
#                      [DEFINITIONS <definitions...>])
# Test sources several programs compile alike (a shared main(), a fixture's
# start-up): built once per build folder, as an OBJECT library at the test
# sources' level (ORV_TEST_OPT_LEVEL) with the test precompiled header of what
# LIBS link (cmake/OrvPch.cmake), and named in the LIBS of the programs that
# used to compile them. An OBJECT library, not a static one: every object goes
# into each program whole, as the program's own sources did, so a main() in
# one stays the program's only one (GoogleTest's main in gtest_main, a static
# library, is then not taken) and no unreferenced object is dropped. LIBS
# (linked PRIVATE: a program gets their link, not their compile settings)
# must be what every such program links already; DEFINITIONS, the ones the
# programs compiled these sources with.
function(orv_add_test_objects name)
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  _orv_test_level_sources(${T_SOURCES})
  # Its sources take a test holder, as a test program's do.
  set_property(GLOBAL APPEND PROPERTY ORV_PCH_GTESTS ${name})
endfunction()

# Marks the sources in a tests/ folder for the test level (orv_add_gtest says
# why), in the calling folder.
function(_orv_test_level_sources)
  foreach(_src IN ITEMS ${ARGN})
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(_abs MATCHES "/tests/")
      get_property(_marked SOURCE ${_abs} PROPERTY ORV_TEST_LEVEL)
      if(NOT _marked)
        set_property(SOURCE ${_abs} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:${ORV_TEST_OPT_LEVEL}>)
        set_property(SOURCE ${_abs} PROPERTY ORV_TEST_LEVEL ON)
      endif()
    endif()
  endforeach()
endfunction()

# Called once the whole tree is read: every test must have come through
# orv_add_test, or its skips would be reported as passes.
function(orv_check_test_registration)
  get_property(registered GLOBAL PROPERTY ORV_REGISTERED_TESTS)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(bare "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
    foreach(test IN LISTS tests)
      if(NOT test IN_LIST registered)
        list(APPEND bare ${test})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  if(bare)
    list(JOIN bare ", " bare)
    message(FATAL_ERROR "Tests registered with a bare add_test (use orv_add_test or orv_add_gtest, so a "
                        "skipped case is reported as skipped): ${bare}")
  endif()
endfunction()
