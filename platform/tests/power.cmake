# Suspend/resume broadcasts over a private D-Bus daemon. The test has its own
# main (it needs a Qt application); gtest_main's is then not linked in.
find_package(Qt6 REQUIRED COMPONENTS Core DBus Test)
orv_add_gtest(power_broadcast_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/power_broadcast_test.cpp
  LIBS orv_platform Qt6::DBus Qt6::Test
  TIMEOUT 60)
