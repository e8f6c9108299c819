# The voice-activity functions of libwebrtc-audio-processing: exported under
# the names we declare, and behaving as the declarations say.
orv_add_gtest(vad_symbols_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vad_symbols_test.cpp
  LIBS orv_webrtc_vad ${CMAKE_DL_LIBS}
  TIMEOUT 60)
