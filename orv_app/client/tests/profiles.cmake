# Tests of the client's stored records in appData.db: login profiles, history,
# account devices, the local server list, migrations and the export file. They
# use real SQLite files (fixtures of older releases under fixtures/profiles)
# and, for the cloud check, an HTTPS endpoint of the simulator on 127.0.0.1.
find_package(Qt6 REQUIRED COMPONENTS Test)

foreach(_suite IN ITEMS loginprofiles migrations export history localservers)
  orv_add_gtest(profiles_${_suite}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/profiles_${_suite}_test.cpp
    LIBS orv_appstate Qt6::Test LABELS profiles TIMEOUT 120)
  target_compile_definitions(profiles_${_suite}_test PRIVATE
    PROFILES_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/profiles")
endforeach()

# The account devices' cloud check talks to the simulator (orv_simfixture
# comes from simulator/, which joins the build after the client).
orv_add_gtest(profiles_accountdevices_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profiles_accountdevices_test.cpp
  LIBS orv_appstate orv_simfixture Qt6::Test LABELS profiles TIMEOUT 180)
target_compile_definitions(profiles_accountdevices_test PRIVATE
  PROFILES_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures/profiles")
