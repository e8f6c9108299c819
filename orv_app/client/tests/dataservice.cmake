find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(dataservice_login_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_login_test.cpp
  LIBS orv_dataservice Qt6::Test
  TIMEOUT 60
  RESOURCE_LOCK agent_loopback_ports)
