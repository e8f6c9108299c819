# Action icons of video cells: the icon layer and its editor over a data
# service on the simulator's demo server (its relay switches answer), and the
# camera tile on the real grid.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_actionicon_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_actionicon_test.cpp
    LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test
      Qt6::Quick
    LABELS livegrid simulator
    TIMEOUT 240
    ENV QT_QUICK_CONTROLS_STYLE=Basic)
  if(TARGET livegrid_actionicon_test)
    add_dependencies(livegrid_actionicon_test zplayer)
  endif()
endif()
