# The finder protocol: request bytes, TLV lookup, reply decoding table and a
# fixed-seed mutation run.
orv_add_gtest(discovery_finder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_finder_test.cpp
  LIBS orv_finder
  LABELS discovery
  TIMEOUT 120)
