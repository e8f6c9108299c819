# The event-rule documents and batch calls (pure: no data service, no server).
orv_add_gtest(serverconfig_eventrulepayloads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_eventrulepayloads_test.cpp
  LIBS orv_eventrulepayloads Qt6::Core
  LABELS serverconfig
  TIMEOUT 60)
