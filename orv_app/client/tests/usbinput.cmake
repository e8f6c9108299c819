orv_add_gtest(usbinput_manager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbinput_manager_test.cpp
  LIBS orv_usbinput
  TIMEOUT 60)
