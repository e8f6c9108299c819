# The caching live stream player: its timing decisions as a table, and the
# player decoding real simulator streams into a recording sink.
orv_add_gtest(livecache_schedule_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livecache_schedule_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_livecache
  LABELS libzplayer livecache
  TIMEOUT 60)
# orv_simfixture is defined later (simulator/ follows libzplayer/).
orv_add_gtest(livecache_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livecache_player_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_livecache orv_simfixture
  LABELS libzplayer livecache simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
foreach(_t livecache_schedule_test livecache_player_test)
  target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
