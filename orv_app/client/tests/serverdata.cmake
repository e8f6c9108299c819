# Tests of the server data model: readers against fixtures written from the
# server's key lists, request bodies read back, the notice numbering.
orv_add_gtest(serverdata_access_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverdata_access_test.cpp
  LIBS orv_serverdata
  LABELS serverdata)
orv_add_gtest(serverdata_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverdata_records_test.cpp
  LIBS orv_serverdata
  LABELS serverdata)
orv_add_gtest(serverdata_bodies_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverdata_bodies_test.cpp
  LIBS orv_serverdata
  LABELS serverdata)
