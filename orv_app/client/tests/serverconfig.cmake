# The server-configuration operations of the data service, against the
# simulator's configuration peer.
orv_add_gtest(serverconfig_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_frame_test.cpp
  LIBS orv_serverconfig orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS serverconfig
  TIMEOUT 180)
find_package(spdlog REQUIRED)
orv_add_gtest(serverconfig_capabilities_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_capabilities_test.cpp
  LIBS orv_serverconfig orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui spdlog::spdlog
  LABELS serverconfig
  TIMEOUT 180)
