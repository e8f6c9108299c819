orv_add_gtest(serverobjects_release_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_release_test.cpp
  LIBS orv_serverobjects
  TIMEOUT 60)
find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(serverobjects_channel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_channel_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 60)
orv_add_gtest(serverobjects_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_layout_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 60)
orv_add_gtest(serverobjects_rights_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_rights_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 60)
# The registered server-object types in an offscreen QML engine.
orv_add_gtest(serverobjects_qml_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_qml_test.cpp
  LIBS orv_registry
  LABELS serverobjects
  TIMEOUT 60)
orv_add_gtest(serverobjects_emap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_emap_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 60)
# The snapshot deadline case waits its full 15 s.
orv_add_gtest(serverobjects_eventlog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_eventlog_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 90)
orv_add_gtest(serverobjects_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_rules_test.cpp
  LIBS orv_serverobjects Qt6::Test
  LABELS serverobjects
  TIMEOUT 60)
# The server objects fed by the simulator's answers and pushed notices.
find_package(Qt6 REQUIRED COMPONENTS Network WebSockets)
orv_add_gtest(serverobjects_simulator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverobjects_simulator_test.cpp
  LIBS orv_serverobjects orv_simfixture Qt6::Test Qt6::Network Qt6::WebSockets
  LABELS serverobjects simulator
  TIMEOUT 120)
