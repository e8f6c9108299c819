# The export writers: the standard MP4/AVI writer and the recording-file
# writer, their files read back by ffprobe, ffmpeg and the engine's own
# recording-file reader.
orv_add_gtest(export_stdmuxer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_stdmuxer_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export
  TIMEOUT 300)

# The recording-file (".ovx") writer: its files read back by ffprobe, the
# engine's recording-file reader and its player.
orv_add_gtest(export_ovxmuxer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_ovxmuxer_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_stdfile zplayer_players zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export threaded
  TIMEOUT 300)
target_include_directories(export_ovxmuxer_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
