# The live players with the transcoding path wired in, against the
# simulator's live stream and its transcoding peer; and the thread manager's
# handles used from several threads at once (meant to be run under
# ThreadSanitizer as well: -DCMAKE_CXX_FLAGS=-fsanitize=thread).
orv_add_gtest(liveint_threads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/liveint_threads_test.cpp
  LIBS zplayer_base
  LABELS libzplayer threads
  TIMEOUT 60)

orv_add_gtest(liveint_transcode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/liveint_transcode_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_livecache orv_simfixture
  LABELS libzplayer live livecache transcode simulator
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 240)
target_include_directories(liveint_transcode_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
