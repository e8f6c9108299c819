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
# The simulator folder is added after the client; its fixture target is
# resolved when the build is generated.
find_package(Qt6 REQUIRED COMPONENTS Core Network WebSockets)
orv_add_gtest(serverdata_simulator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverdata_simulator_test.cpp
  LIBS orv_serverdata orv_simfixture Qt6::Core Qt6::Network Qt6::WebSockets
  LABELS serverdata simulator
  TIMEOUT 120)
