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
# The Local Network tab (Qt Quick Test) on the real LAN search manager in a
# network namespace with the simulator and its finder servers.
if(ORV_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS QuickTest Quick)
  set(_lantab_tests ${CMAKE_CURRENT_LIST_DIR}/qml/lantab)
  add_executable(discovery_lantab_qml_test ${_lantab_tests}/lantab_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qml/controls/qmltestdoubles.h)
  set_target_properties(discovery_lantab_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(discovery_lantab_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_lantab_tests}"
    QUICK_TEST_DOUBLES_DIR="${CMAKE_CURRENT_LIST_DIR}/qml/controls/doubles"
    ORV_SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}/simulator")
  target_link_libraries(discovery_lantab_qml_test PRIVATE orv_discovery orv_settings orv_appstate orv_simfixture
    Qt6::QuickTest Qt6::Quick Qt6::Qml Qt6::Network)
  orv_add_controls_resources(discovery_lantab_qml_test)
  orv_add_test(NAME discovery_lantab_qml_test COMMAND discovery_lantab_qml_test)
  set_tests_properties(discovery_lantab_qml_test PROPERTIES
    LABELS "client;discovery"
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
# The add-servers popup (Qt Quick Test) on the real application state, data
# service, account and relay managers against the simulator's "addservers"
# scenario; the LAN discovery is the controls tests' double.
if(ORV_BUILD_TESTS)
  set(_addservers_tests ${CMAKE_CURRENT_LIST_DIR}/qml/addservers)
  add_executable(discovery_addservers_qml_test ${_addservers_tests}/addservers_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qml/controls/qmltestdoubles.h)
  set_target_properties(discovery_addservers_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(discovery_addservers_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_addservers_tests}"
    QUICK_TEST_DOUBLES_DIR="${CMAKE_CURRENT_LIST_DIR}/qml/controls/doubles"
    ORV_SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}/simulator")
  target_link_libraries(discovery_addservers_qml_test PRIVATE orv_registry orv_dataservice orv_simfixture
    orv_client_testsupport Qt6::QuickTest Qt6::Quick Qt6::Qml Qt6::Network)
  orv_add_test(NAME discovery_addservers_qml_test COMMAND discovery_addservers_qml_test)
  set_tests_properties(discovery_addservers_qml_test PROPERTIES
    LABELS "client;discovery;simulator"
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
# The main frame's information popup offscreen on the signed-in data service:
# its pairing QR code grabbed from the window and read back with zbarimg
# (skips without zbar-tools).
orv_add_gtest(discovery_infopopup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_infopopup_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS discovery simulator
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# The browser sign-in's loopback receiver over real sockets on 127.0.0.1
# (any free port), and the PKCE routines.
orv_add_gtest(discovery_oauthreceiver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_oauthreceiver_test.cpp
  LIBS orv_oauthreceiver orv_client_testsupport Qt6::Network Qt6::Test
  LABELS discovery
  TIMEOUT 60)
# The account sign-in manager against the simulator's account service over
# HTTPS: a browser sign-in played by a URL handler, refresh, the loading
# pass. The loopback receiver's ports are fixed: resource locks.
orv_add_gtest(discovery_oauthmanager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_oauthmanager_test.cpp ${CMAKE_CURRENT_LIST_DIR}/oauth_browser.h
  LIBS orv_discovery orv_dataservice orv_appstate orv_settings orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
       Qt6::Network
  LABELS discovery threaded
  RESOURCE_LOCK oauth_port_9243 oauth_port_19243
  TIMEOUT 180)
# The account loading pass over 10 accounts x 3 lists x 200 devices from
# the simulator: wall time, device rows, the GUI thread's longest stall. Not
# a test.
if(ORV_BUILD_BENCHMARKS)
  add_executable(discovery_oauthload_bench ${CMAKE_CURRENT_LIST_DIR}/discovery_oauthload_bench.cpp)
  target_link_libraries(discovery_oauthload_bench PRIVATE orv_discovery orv_dataservice orv_appstate orv_settings
                        orv_simfixture orv_client_testsupport Qt6::Gui Qt6::Network)
endif()
if(TARGET discovery_oauthmanager_test)
  set_target_properties(discovery_oauthmanager_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(discovery_oauthmanager_test PRIVATE
    ORV_OAUTH_SCENARIO="${CMAKE_CURRENT_LIST_DIR}/data/oauth_scenario.json")
endif()
# The account screens (Qt Quick Test): the region popup, the account tab and
# its device list on the real sign-in manager, application state and
# settings, with the simulator's account service; the browser sign-in uses
# the loopback receiver's fixed ports: resource locks.
if(ORV_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS QuickTest Quick QuickControls2)
  set(_accounttab_tests ${CMAKE_CURRENT_LIST_DIR}/qml/accounttab)
  add_executable(discovery_accounttab_qml_test ${_accounttab_tests}/accounttab_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_browser.h ${CMAKE_CURRENT_LIST_DIR}/qml/controls/qmltestdoubles.h)
  set_target_properties(discovery_accounttab_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(discovery_accounttab_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_accounttab_tests}"
    QUICK_TEST_DOUBLES_DIR="${CMAKE_CURRENT_LIST_DIR}/qml/controls/doubles"
    ORV_ACCOUNTTAB_SCENARIO="${CMAKE_CURRENT_LIST_DIR}/data/accounttab_scenario.json")
  target_link_libraries(discovery_accounttab_qml_test PRIVATE orv_discovery orv_dataservice orv_settings orv_appstate
    orv_simfixture orv_client_testsupport Qt6::QuickTest Qt6::Quick Qt6::Qml Qt6::Network)
  orv_add_controls_resources(discovery_accounttab_qml_test)
  orv_add_test(NAME discovery_accounttab_qml_test COMMAND discovery_accounttab_qml_test)
  set_tests_properties(discovery_accounttab_qml_test PROPERTIES
    LABELS "client;discovery"
    TIMEOUT 240
    RESOURCE_LOCK "oauth_port_9243;oauth_port_19243"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
# The relay tunnel manager over a scripted relay library (no peer): reuse,
# last ports, proxy, failures from the library's thread, concurrent creates,
# sessions made on pool threads. "threaded": run under ThreadSanitizer.
orv_add_gtest(discovery_relaymanager_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discovery_relaymanager_test.cpp
  LIBS orv_discovery orv_dataservice orv_appstate orv_settings orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS discovery threaded
  TIMEOUT 120)
