find_package(Qt6 REQUIRED COMPONENTS Test)
# The background task entries: relative creation times, estimates, states.
orv_add_gtest(timeline_taskobjects_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_taskobjects_test.cpp
  LIBS orv_timeline orv_client_testsupport Qt6::Test
  LABELS timeline
  TIMEOUT 60)
# The records a local export hands to the engine and the overlays it draws,
# without engine or server.
orv_add_gtest(timeline_export_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_export_records_test.cpp
  LIBS orv_timeline_export orv_client_testsupport
  LABELS timeline
  TIMEOUT 60)
# The export queue end to end: the simulator, the signed-in data service and
# libzplayer.so; files read back by ffprobe and ffmpeg. Threads: the worker,
# the engine's export threads and the GUI thread.
orv_add_gtest(timeline_export_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_export_engine_test.cpp
  LIBS orv_timeline_export orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS timeline threaded
  TIMEOUT 300)
if(TARGET timeline_export_engine_test)
  add_dependencies(timeline_export_engine_test zplayer zfisheye)
endif()
