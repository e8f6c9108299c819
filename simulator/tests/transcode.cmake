# Test of the simulator's transcoding-service peer (included by
# simulator/CMakeLists.txt). Clips made with ffmpeg are cached in the build tree.

if(NOT ORV_BUILD_TESTS)
  return()
endif()
if(NOT Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()

orv_add_test(NAME sim_transcode
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_transcode
         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(sim_transcode PROPERTIES
  TIMEOUT 180
  LABELS "simulator;transcode"
  ENVIRONMENT "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache;PYTHONDONTWRITEBYTECODE=1")
