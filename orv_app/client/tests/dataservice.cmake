find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(dataservice_login_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_login_test.cpp
  LIBS orv_dataservice Qt6::Test
  TIMEOUT 60
  RESOURCE_LOCK agent_loopback_ports)
if(EXISTS ${PROJECT_SOURCE_DIR}/simulator/fixture/SimulatorFixture.h)
  orv_add_gtest(dataservice_session_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_session_test.cpp
    LIBS orv_dataservice orv_simfixture Qt6::Test Qt6::Gui
    LABELS dataservice
    TIMEOUT 180)
endif()
