# The finder protocol: request bytes, TLV lookup, reply decoding table and a
# fixed-seed mutation run.
orv_add_gtest(discovery_finder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_finder_test.cpp
  LIBS orv_finder
  LABELS discovery
  TIMEOUT 120)
# The finder socket and searcher in a network namespace of their own (veth
# pair) with the simulator's finder servers; skips where no namespace can be
# made.
orv_add_gtest(discovery_searcher_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_searcher_test.cpp
  LIBS orv_finder orv_client_testsupport Qt6::Network
  LABELS discovery
  TIMEOUT 120)
if(TARGET discovery_searcher_test)
  target_compile_definitions(discovery_searcher_test PRIVATE ORV_SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}/simulator")
endif()
