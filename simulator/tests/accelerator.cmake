# Test of the simulator's accelerator load monitor (included by
# simulator/CMakeLists.txt). It listens on the client's fixed port 10886 of
# 127.0.0.3, hence the resource lock shared with the client's tests of the poll.

if(NOT ORV_BUILD_TESTS)
  return()
endif()
if(NOT Python3_EXECUTABLE)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()

orv_add_test(NAME sim_accelerator
         COMMAND ${Python3_EXECUTABLE} -m unittest -v test_accelerator
         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(sim_accelerator PROPERTIES
  TIMEOUT 60
  LABELS "simulator"
  RESOURCE_LOCK port10886
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
