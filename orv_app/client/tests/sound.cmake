# The WAV clip reader and the worker's clip cache (no audio device needed).
orv_add_gtest(sound_wavclip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_wavclip_test.cpp
  LIBS orv_sound
  TIMEOUT 60)

# Sound effects played on a private PulseAudio null sink.
find_package(Qt6 REQUIRED COMPONENTS Gui Qml)
orv_add_gtest(sound_effectengine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_effectengine_test.cpp
  LIBS orv_sound orv_client_testsupport Qt6::Gui Qt6::Qml
  TIMEOUT 120)

# Sound effects with no sound server to reach.
orv_add_gtest(sound_noserver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_noserver_test.cpp
  LIBS orv_sound orv_client_testsupport Qt6::Gui
  TIMEOUT 60)
