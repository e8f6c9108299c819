# The README's main job end to end: scripts/demo.sh on an Xvfb display, four
# live tiles read through the frame-number strips of the demo clips.
if(ORV_BUILD_TESTS)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_demo_endtoend.py)
    message(FATAL_ERROR "client_demo_endtoend_test needs ${CMAKE_CURRENT_SOURCE_DIR}/test_demo_endtoend.py, which is missing")
  endif()
  orv_add_test(NAME client_demo_endtoend_test
           COMMAND ${ORV_SYSTEM_PYTHON3} -m unittest -v test_demo_endtoend
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(client_demo_endtoend_test PROPERTIES TIMEOUT 600 LABELS "client;xvfb"
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR};ORV_SANITIZE=${ORV_SANITIZE}")
endif()

# demo.sh's own life: it ends with its client, also under ORV_DEMO_SECONDS.
if(ORV_BUILD_TESTS)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_demo_script.py)
    message(FATAL_ERROR "client_demo_script_test needs ${CMAKE_CURRENT_SOURCE_DIR}/test_demo_script.py, which is missing")
  endif()
  orv_add_test(NAME client_demo_script_test
           COMMAND ${ORV_SYSTEM_PYTHON3} -m unittest -v test_demo_script
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(client_demo_script_test PROPERTIES TIMEOUT 120 LABELS client
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
