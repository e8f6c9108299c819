# Hardware decoding devices: refusal paths on this machine, hardware frames
# from libavutil's Vulkan device on Mesa's software rasteriser (label "mesa":
# the driver is loaded and unloaded at run time, so the leak check cannot
# name what it keeps).
orv_add_gtest(codec_hwdevice_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_hwdevice_test.cpp
  LIBS zplayer_base zplayer_player zplayer_encoder
  LABELS libzplayer mesa
  TIMEOUT 120)
