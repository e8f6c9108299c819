# Snapshot services of libzplayer: the software picture decoder and the live
# snapshot service against the recording-server simulator.
orv_add_gtest(snapshot_live_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_live_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_session zplayer_playback zplayer_snapshot orv_simfixture
  LABELS libzplayer snapshot simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(snapshot_live_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(snapshot_decoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_decoder_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_session zplayer_playback zplayer_snapshot
  LABELS libzplayer snapshot
  TIMEOUT 120)

# The playback snapshot service against the simulator (snapshot peer faults,
# counter-numbered clips with B-frames) and its picture cache.
orv_add_gtest(snapshot_playback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_playback_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_session zplayer_playback zplayer_snapshot orv_simfixture
  LABELS libzplayer snapshot simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(snapshot_playback_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
