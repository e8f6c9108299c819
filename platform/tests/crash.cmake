# Crash handler, dump writer, freeze dumps and dump pruning. crash_child is the
# program that crashes on purpose; the test runs it and inspects what it left.
add_executable(crash_child ${CMAKE_CURRENT_LIST_DIR}/crash_child.cpp)
target_link_libraries(crash_child PRIVATE orv_common orv_platform Qt6::Core)

orv_add_gtest(crash_dump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/crash_dump_test.cpp
  LIBS orv_platform Qt6::Core
  LABELS platform crash
  TIMEOUT 240)
add_dependencies(crash_dump_test crash_child dumper)
