orv_add_gtest(sound_effectengine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_effectengine_test.cpp
  LIBS orv_sound
  TIMEOUT 60)
