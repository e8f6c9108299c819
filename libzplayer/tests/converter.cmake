# The recording-file converter on ".ovx" files written by the simulator,
# outputs read back by ffprobe; the recording-file player plays the inputs
# as the control, so its decoder threads make this part of the
# ThreadSanitizer set.
orv_add_gtest(toolkit_converter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolkit_converter_test.cpp
  LIBS zplayer_base zplayer_player zplayer_fisheye zplayer_playback zplayer_session zplayer_stdfile zplayer_players
       zplayer_export
       zplayer_encoder
       zplayer_toolkit
  LABELS libzplayer toolkit threaded
  TIMEOUT 300)
target_include_directories(toolkit_converter_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
