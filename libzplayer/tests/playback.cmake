# Playback streaming: GOP entries and queues, the exporters' GOP buffer and
# the worker-thread templates.
orv_add_gtest(playback_gop_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/playback_gop_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback
  LABELS libzplayer)
target_include_directories(playback_gop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(playback_queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_queue_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback
  LABELS libzplayer)
target_include_directories(playback_queue_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(playback_worker_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_worker_test.cpp
  LIBS zplayer_base
  LABELS libzplayer threaded)
target_include_directories(playback_worker_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
