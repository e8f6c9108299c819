# The playback announcement service against the recording-server simulator.
orv_add_gtest(snapshot_announcement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_announcement_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_playback zplayer_session zplayer_snapshot
       orv_simfixture
  LABELS libzplayer snapshot simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(snapshot_announcement_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
