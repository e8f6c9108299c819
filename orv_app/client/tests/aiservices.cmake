# Face-profile stores built from the servers' face services.
orv_add_gtest(aiservices_storecatalog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aiservices_storecatalog_test.cpp
  LIBS orv_aiservices
  LABELS aiservices
  TIMEOUT 60)
