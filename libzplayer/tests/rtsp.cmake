# The RTSP player against the simulator's RTSP camera (GStreamer's RTSP
# server, run by the system interpreter, which has Debian's bindings).
orv_add_gtest(rtsp_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtsp_player_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_rtsp orv_simfixture
  LABELS libzplayer rtsp threaded
  TIMEOUT 400)
target_include_directories(rtsp_player_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(rtsp_player_test PRIVATE
  ORV_TEST_SYSTEM_PYTHON3="${ORV_SYSTEM_PYTHON3}"
  ORV_TEST_SIMULATOR_DIR="${PROJECT_SOURCE_DIR}/simulator"
  ORV_TEST_MEDIA_CACHE="${PROJECT_BINARY_DIR}/simulator/media-cache")
