find_package(spdlog REQUIRED)
# Schedules, SMS providers and tests, custom action URLs and rule target
# information against the simulator.
orv_add_gtest(serverconfig_targets_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_targets_test.cpp
  LIBS orv_dataservice orv_serverconfig orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui Qt6::Qml spdlog::spdlog
  LABELS dataservice serverconfig
  TIMEOUT 240)
orv_add_pinned_https_twin(serverconfig_targets_test)
