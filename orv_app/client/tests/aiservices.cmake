# Face-profile stores built from the servers' face services.
orv_add_gtest(aiservices_storecatalog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aiservices_storecatalog_test.cpp
  LIBS orv_aiservices
  LABELS aiservices
  TIMEOUT 60)
# The smart-search button and popup and the people-counting panel (Qt Quick
# Test, offscreen) on the real smart-search service of the data service
# signed in to the simulator's "demo_lpr" server and its AI command endpoint.
if(ORV_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  set(_aiscreens_tests ${CMAKE_CURRENT_LIST_DIR}/qml/aiscreens)
  add_executable(aiservices_screens_qml_test ${_aiscreens_tests}/aiscreens_test_main.cpp)
  set_target_properties(aiservices_screens_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(aiservices_screens_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_aiscreens_tests}")
  target_include_directories(aiservices_screens_qml_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(aiservices_screens_qml_test PRIVATE orv_registry orv_dataservice orv_aiservices
    orv_serverautonomy orv_simfixture orv_client_testsupport GTest::gtest Qt6::QuickTest Qt6::Quick Qt6::Qml
    Qt6::Network Qt6::Widgets)
  orv_add_test(NAME aiservices_screens_qml_test COMMAND aiservices_screens_qml_test)
  set_tests_properties(aiservices_screens_qml_test PROPERTIES
    LABELS "client;aiservices;simulator"
    TIMEOUT 240
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
