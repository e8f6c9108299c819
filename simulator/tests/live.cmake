# Tests of the simulator's media and live streams (included by simulator/CMakeLists.txt).
#
# Python tests run the simulator's own modules in-process against loopback
# sockets; clips made with ffmpeg are cached in the build tree so that each
# is encoded once per build directory.

if(NOT ORV_BUILD_TESTS)
  return()
endif()

if(NOT Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()

set(_orv_live_dir ${CMAKE_CURRENT_LIST_DIR})
set(_orv_live_cache ${PROJECT_BINARY_DIR}/simulator/media-cache)

function(_orv_live_python name script)
  cmake_parse_arguments(L "" "TIMEOUT" "RESOURCE_LOCK" ${ARGN})
  if(NOT L_TIMEOUT)
    set(L_TIMEOUT 240)
  endif()
  orv_add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v ${script}
           WORKING_DIRECTORY ${_orv_live_dir})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${L_TIMEOUT}
    LABELS "simulator"
    ENVIRONMENT "ORVSIM_CACHE=${_orv_live_cache};PYTHONDONTWRITEBYTECODE=1")
  if(L_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${L_RESOURCE_LOCK}")
  endif()
endfunction()

_orv_live_python(sim_live_media test_media.py)
_orv_live_python(sim_live_stream test_live_stream.py)
_orv_live_python(sim_live_daemon test_live_daemon.py RESOURCE_LOCK port10181)
_orv_live_python(sim_live_app test_live_app.py)

orv_add_gtest(live_stream_test
  SOURCES ${_orv_live_dir}/live_stream_test.cpp
  LIBS orv_simfixture
  LABELS simulator
  ENV "ORVSIM_CACHE=${_orv_live_cache}"
  TIMEOUT 180)
_orv_live_python(sim_recording_gaps test_recording_gaps.py)
