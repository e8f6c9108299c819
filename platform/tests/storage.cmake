# Mounted USB volumes from a fixture mount table over a sysfs tree of the
# test's own, and their unmount through a fake udisks2 on a private D-Bus.
find_package(Qt6 REQUIRED COMPONENTS Core DBus Test)
orv_add_gtest(storage_volumes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage_volumes_test.cpp
  LIBS orv_platform Qt6::DBus Qt6::Test
  TIMEOUT 60)
if(TARGET storage_volumes_test)
  target_compile_definitions(storage_volumes_test PRIVATE STORAGE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
endif()
