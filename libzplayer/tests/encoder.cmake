# The video encoder, read back by ffmpeg and ffprobe.
orv_add_gtest(encoder_video_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoder_video_test.cpp
  LIBS zplayer_base zplayer_player zplayer_encoder
  LABELS libzplayer encoder
  TIMEOUT 300)

# The output muxer, its files read back by ffprobe and ffmpeg.
orv_add_gtest(encoder_muxer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encoder_muxer_test.cpp
  LIBS zplayer_base zplayer_player zplayer_encoder
  LABELS libzplayer encoder
  TIMEOUT 300)
