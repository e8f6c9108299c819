# Hardware decoding devices: refusal paths on this machine, hardware frames
# from libavutil's Vulkan device on Mesa's software rasteriser (label "mesa":
# the driver is loaded and unloaded at run time, so the leak check cannot
# name what it keeps).
orv_add_gtest(codec_hwdevice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_hwdevice_test.cpp
  LIBS zplayer_base zplayer_player zplayer_encoder
  LABELS libzplayer mesa
  TIMEOUT 120)

# Decoder contexts on ffmpeg-made media (B-frames, MJPEG, AAC, G.711, Opus).
orv_add_gtest(codec_decoder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_decoder_test.cpp
  LIBS zplayer_base zplayer_player
  LABELS libzplayer
  TIMEOUT 300)
