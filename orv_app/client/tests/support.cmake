# The shared QML program of the panel and dialog tests (support/): its stop
# ends the session's background releases. Also run under ThreadSanitizer: a
# release the stop does not join races with the log file's teardown.
orv_add_gtest(client_qmlprogram_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_qmlprogram_test.cpp
  LIBS orv_registry orv_dataservice orv_client_testsupport Qt6::Quick
  LABELS client threaded
  TIMEOUT 60)
