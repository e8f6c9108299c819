# The translation sources carry a row for every text the export documents
# wrap (lupdate finds the texts; no build needed).
if(ORV_BUILD_TESTS)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_translation_rows.py)
    message(FATAL_ERROR "client_translation_rows_test needs ${CMAKE_CURRENT_SOURCE_DIR}/test_translation_rows.py, which is missing")
  endif()
  orv_add_test(NAME client_translation_rows_test
           COMMAND ${ORV_SYSTEM_PYTHON3} -m unittest -v test_translation_rows
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(client_translation_rows_test PROPERTIES TIMEOUT 120 LABELS client
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
