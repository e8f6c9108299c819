# The export writers: the standard MP4/AVI writer and the recording-file
# writer, their files read back by ffprobe, ffmpeg and the engine's own
# recording-file reader.
orv_add_gtest(export_stdmuxer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_stdmuxer_test.cpp
  LIBS zplayer_base zplayer_player zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export
  TIMEOUT 300)
