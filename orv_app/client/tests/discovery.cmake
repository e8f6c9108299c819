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
# The LAN search manager and its web-port probes in a network namespace, on
# the simulator (bound inside it) and its finder servers.
orv_add_gtest(discovery_searchlan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_searchlan_test.cpp
  LIBS orv_discovery orv_settings orv_appstate orv_simfixture orv_client_testsupport Qt6::Gui Qt6::Network
  LABELS discovery
  TIMEOUT 180)
if(TARGET discovery_searchlan_test)
  target_compile_definitions(discovery_searchlan_test PRIVATE ORV_SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}/simulator")
endif()
# The pairing QR code texts, read back from the application's image provider
# with zbarimg (skips without zbar-tools).
orv_add_gtest(discovery_qrcode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_qrcode_test.cpp
  LIBS orv_discovery orv_timeline Qt6::Gui
  LABELS discovery
  TIMEOUT 60)
# 256 finder servers in a namespace: time to 256 objects, lost replies, GUI
# stall, threads, peak RSS; see the program's head. Not a test.
if(ORV_BUILD_BENCHMARKS)
  add_executable(discovery_searchlan_bench ${CMAKE_CURRENT_LIST_DIR}/discovery_searchlan_bench.cpp)
  target_link_libraries(discovery_searchlan_bench PRIVATE orv_discovery orv_settings orv_appstate orv_simfixture
                        orv_client_testsupport Qt6::Gui Qt6::Network)
  target_compile_definitions(discovery_searchlan_bench PRIVATE ORV_SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}/simulator")
endif()
