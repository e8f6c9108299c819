# Programs labelled "threaded" also run under ThreadSanitizer. The service's
# pool calls are pool jobs of ours (videoplayer::runOnPool) and its queued
# calls carry their captures in videoplayer::HandOff. The relaunch program is
# not run there: the client it tests starts its extra-screen process with
# QProcess, whose start (a clone sharing the parent's memory until the child
# runs its program, support/childprocess.h says more) the tool takes for a
# fork of a multi-threaded process; the next thread the program starts then
# ends it ("starting new threads after multi-threaded fork is not
# supported").
find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(dataservice_login_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_login_test.cpp
  LIBS orv_dataservice orv_client_testsupport Qt6::Test
  LABELS threaded
  TIMEOUT 60
  RESOURCE_LOCK agent_loopback_ports)
orv_add_gtest(dataservice_session_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_session_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
# The box releaser and logout: calls on a released box, late results, the
# notice queues.
orv_add_gtest(dataservice_release_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_release_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  # Room for its waits on releases, which run on idle-priority threads and
  # crawl while every core is busy (each wait allows a minute).
  TIMEOUT 360)
if(TARGET dataservice_release_test)
  set_target_properties(dataservice_release_test PROPERTIES AUTOMOC ON)
endif()
# The service deleted while a box it let go is still being released (a
# program of its own: it deletes the singleton).
orv_add_gtest(dataservice_teardown_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_teardown_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
orv_add_gtest(dataservice_localmulti_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_localmulti_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
# The mode entered for the profile scenario's members: probes, relay,
# two-step tokens, the timers.
orv_add_gtest(dataservice_localmulti_profile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_localmulti_profile_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 240)
# Entering the mode for ten members (four relayed with a slow relay
# connect, three probed): time to quick data, GUI stall, notices. Not a test.
if(ORV_BUILD_BENCHMARKS)
  add_executable(dataservice_localmulti_bench ${CMAKE_CURRENT_LIST_DIR}/dataservice_localmulti_bench.cpp)
  target_link_libraries(dataservice_localmulti_bench PRIVATE orv_dataservice orv_simfixture orv_client_testsupport
                        Qt6::Gui Qt6::Network)
endif()
# The views and e-maps the mode keeps in the login profile.
orv_add_gtest(dataservice_localmulti_documents_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_localmulti_documents_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice
  TIMEOUT 120)
orv_add_gtest(dataservice_failover_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_failover_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_channels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_channels_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
if(TARGET dataservice_tasks_test)
  set_target_properties(dataservice_tasks_test PROPERTIES AUTOMOC ON)
endif()
if(ORV_BUILD_TESTS)
  add_executable(dataservice_watchdog_child ${CMAKE_CURRENT_LIST_DIR}/dataservice_watchdog_child.cpp)
  target_link_libraries(dataservice_watchdog_child PRIVATE orv_dataservice Qt6::Gui Qt6::Sql)
endif()
find_package(Qt6 REQUIRED COMPONENTS Sql)
orv_add_gtest(dataservice_watchdog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_watchdog_test.cpp
  LIBS Qt6::Core Qt6::Sql
  LABELS dataservice threaded
  TIMEOUT 300)
if(TARGET dataservice_watchdog_test)
  add_dependencies(dataservice_watchdog_test dataservice_watchdog_child)
endif()
orv_add_gtest(dataservice_pin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_pin_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
if(TARGET dataservice_tasks_test)
  set_target_properties(dataservice_tasks_test PROPERTIES AUTOMOC ON)
endif()
orv_add_gtest(dataservice_queries_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_queries_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
find_package(OpenSSL REQUIRED)
orv_add_gtest(dataservice_signin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_signin_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport orv_agent_core Qt6::Test Qt6::Gui OpenSSL::Crypto
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_client_launch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_client_launch_test.cpp
  LIBS orv_simfixture Qt6::Core
  LABELS xvfb
  TIMEOUT 300)
if(TARGET dataservice_client_launch_test)
  add_dependencies(dataservice_client_launch_test OrvProClient)
endif()
find_package(Qt6 REQUIRED COMPONENTS Quick)
orv_add_gtest(dataservice_trust_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_trust_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui Qt6::Quick
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_serverinfo_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_serverinfo_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 60)
orv_add_gtest(dataservice_actionicon_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_actionicon_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
orv_add_gtest(dataservice_views_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_views_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_emaps_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_emaps_test.cpp
  LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_eventfilter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_eventfilter_test.cpp
  LIBS orv_registry orv_dataservice orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 60)
orv_add_gtest(dataservice_eventfilter_live_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_eventfilter_live_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
orv_add_gtest(dataservice_resources_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_resources_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_timezone_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_timezone_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 60)
orv_add_gtest(dataservice_relay_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_relay_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
# The background task list fed by server notices and the time-lapse client.
orv_add_gtest(dataservice_tasks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_tasks_test.cpp
  LIBS orv_dataservice orv_timeline_export orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
if(TARGET dataservice_tasks_test)
  set_target_properties(dataservice_tasks_test PROPERTIES AUTOMOC ON)
endif()
# The time-lapse client against the simulator's time-lapse service and file manager.
orv_add_gtest(dataservice_timelapse_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_timelapse_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 300)
# Camera commands against a scripted session box.
orv_add_gtest(dataservice_ptz_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_ptz_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)

# The restore URL read back by the launch-URL reader, and extra-screen
# processes (the test program started again records what it got).
orv_add_gtest(dataservice_relaunch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_relaunch_test.cpp
  LIBS orv_dataservice orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice
  TIMEOUT 120)
if(TARGET dataservice_relaunch_test)
  set_target_properties(dataservice_relaunch_test PROPERTIES AUTOMOC ON)
endif()
orv_add_gtest(dataservice_logs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_logs_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 180)
orv_add_gtest(dataservice_routes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_routes_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
orv_add_gtest(dataservice_routes_center_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_routes_center_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
orv_add_gtest(dataservice_dumplog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_dumplog_test.cpp
  LIBS orv_dataservice Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 60)
# The request to the local web plug-in that opens a playback page, against a
# secure WebSocket server on 127.0.0.1 with a certificate made by openssl.
orv_add_gtest(dataservice_webplugin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_webplugin_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui Qt6::WebSockets
  LABELS dataservice threaded
  TIMEOUT 120)
# The batched build of a long channel list against the one-pass build, and a
# logout during it.
orv_add_gtest(dataservice_channelbuild_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataservice_channelbuild_test.cpp
  LIBS orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS dataservice threaded
  TIMEOUT 120)
