# Window shell: the QML registry (every type, alias and uncreatable text), the
# built-in constants and the screen and decoder-capacity rules.
orv_add_gtest(shell_registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_registry_test.cpp
  LIBS orv_registry
  TIMEOUT 120)

find_package(Qt6 REQUIRED COMPONENTS Test)

# The shell's scripts (first content, all-camera views, storage warnings,
# e-mail check) as the documents import them from the resources.
orv_add_gtest(shell_scripts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_scripts_test.cpp
  LIBS orv_registry
  TIMEOUT 60)

# qrc:/main.qml on an engine with the whole registry, and the main window's
# platform probe, update check and accelerator load poll against the server
# simulator. The probe time-out case waits its full 15 s. The accelerator
# monitor listens on the client's fixed port 10886 (of 127.0.0.3), the
# display-assignment view's link on 51263.
orv_add_gtest(shell_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_window_test.cpp
  LIBS orv_registry orv_simfixture orv_client_testsupport Qt6::Test
  RESOURCE_LOCK port10886 port51263
  TIMEOUT 180)

# Starts its own Xvfb (two monitors on one desktop) and runs on the xcb
# platform: the screen queries and the splash and main-window screenshots, and
# a dialog switching to a translation compiled here from data/opc_xx.ts.
orv_add_gtest(shell_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_xvfb_test.cpp
  LIBS orv_registry orv_client_testsupport Qt6::Test
  LABELS xvfb
  TIMEOUT 120)
# The idle-cursor case swaps the scene graph's animation clock for a fast one.
if(TARGET shell_xvfb_test AND TARGET Qt6::QuickPrivate)
  target_link_libraries(shell_xvfb_test PRIVATE Qt6::QuickPrivate)
endif()
find_program(ORV_LRELEASE lrelease HINTS /usr/lib/qt6/bin)
if(NOT ORV_LRELEASE)
  message(FATAL_ERROR "lrelease not found: shell_xvfb_test's translation case needs it (Debian package "
                      "qt6-l10n-tools, installed by scripts/setup-deps.sh)")
endif()
if(TARGET shell_xvfb_test)
  set(_test_qm ${CMAKE_CURRENT_BINARY_DIR}/opc_xx.qm)
  add_custom_command(OUTPUT ${_test_qm}
    COMMAND ${ORV_LRELEASE} -silent ${CMAKE_CURRENT_LIST_DIR}/data/opc_xx.ts -qm ${_test_qm}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/opc_xx.ts)
  add_custom_target(shell_xvfb_test_qm DEPENDS ${_test_qm})
  add_dependencies(shell_xvfb_test shell_xvfb_test_qm)
  target_compile_definitions(shell_xvfb_test PRIVATE ORV_TEST_QM="${_test_qm}")
endif()

# Screen queries on two screens of one virtual desktop (offscreen platform
# configured with two screens).
orv_add_gtest(shell_screens_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_screens_test.cpp
  LIBS orv_appstate
  TIMEOUT 60)

# The settings dialog in an offscreen window.
# Its account page's "Sign in again" starts a browser sign-in, whose receiver
# takes the fixed loopback ports.
orv_add_gtest(shell_settings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_settings_test.cpp
  LIBS orv_registry orv_simfixture orv_client_testsupport Qt6::Test orv_prebuilt_ggml orv_prebuilt_ggml-base
  RESOURCE_LOCK oauth_port_9243 oauth_port_19243
  TIMEOUT 120)
if(TARGET shell_settings_test)
  set_target_properties(shell_settings_test PROPERTIES AUTOMOC ON)
  # The translator's table models and hand-installed versions; the speech
  # model rows on the real manager against the model tests' file server.
  target_include_directories(shell_settings_test PRIVATE ${PROJECT_SOURCE_DIR}/orv_app/client/ondeviceai/tests)
  target_compile_definitions(shell_settings_test PRIVATE
    ORV_MODEL_FILE_SERVER="${PROJECT_SOURCE_DIR}/orv_app/client/ondeviceai/tests/model_file_server.py")
endif()

# The usage-analytics consent prompt in an offscreen window.
orv_add_gtest(shell_consent_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_consent_test.cpp
  LIBS orv_registry orv_client_testsupport Qt6::Test
  TIMEOUT 60)

# The file drop area fed real drag and drop events in an offscreen window.
orv_add_gtest(shell_dropfilearea_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_dropfilearea_test.cpp
  LIBS orv_registry Qt6::Test
  TIMEOUT 60)

# Accessibility identifiers and safe hit testing in an offscreen scene.
if(TARGET orv_quickaccessibility)
  orv_add_gtest(shell_accessibility_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_accessibility_test.cpp
    LIBS orv_quickaccessibility Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Test
    TIMEOUT 60)
endif()

# The client's accessibility through AT-SPI (dbus-run-session, at-spi2-core,
# python3-pyatspi) under Xvfb, and its window state across two runs (pointer
# clicks through XTest, window moves through Xlib, both via ctypes).
orv_add_gtest(shell_atspi_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_atspi_test.cpp
  LIBS orv_simfixture Qt6::Core
  LABELS xvfb
  TIMEOUT 1200)
if(TARGET shell_atspi_test)
  add_dependencies(shell_atspi_test OrvProClient)
endif()

# The OpenStreetMap e-map page (qrc:/web/osmmap.html with its map library) in
# a real web engine, talking to a bridge object over the web channel.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
orv_add_gtest(shell_osmmap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_osmmap_test.cpp
  LIBS orv_registry orv_client_testsupport orv_simfixture Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Test
  LABELS xvfb simulator
  # The case without WebGL has a registration of its own (below).
  EXPECTED_SKIPS "^runs with the GPU off"
  # The web engine's own teardown frees an object with a sized delete of
  # another type (inside libQt6WebEngineCore, not ours): that one check is
  # off for this program under AddressSanitizer; leak checks are off for
  # the client's programs anyway.
  ENV "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1"
  TIMEOUT 180)
if(TARGET shell_osmmap_test)
  set_target_properties(shell_osmmap_test PROPERTIES AUTOMOC ON)
  # The page with the GPU off, as the client's software rendering starts
  # the web engine: no map, the error logged, ready still reported.
  orv_add_test(NAME shell_osmmap_nogpu_test
               COMMAND shell_osmmap_test --gtest_filter=OsmMapPage.WithoutWebGL*:OsmTileBridge.StyleRules)
  # Benchmark (built, not run by CI): 200 icons re-projected per map move.
  if(ORV_BUILD_BENCHMARKS)
    add_executable(shell_osmmap_bench ${CMAKE_CURRENT_LIST_DIR}/shell_osmmap_test.cpp)
    target_compile_definitions(shell_osmmap_bench PRIVATE ORV_OSM_BENCH)
    target_link_libraries(shell_osmmap_bench PRIVATE orv_registry orv_client_testsupport orv_simfixture
                          Qt6::WebEngineWidgets Qt6::WebChannel Qt6::Test GTest::gtest)
    set_target_properties(shell_osmmap_bench PROPERTIES AUTOMOC ON)
  endif()
  set_tests_properties(shell_osmmap_nogpu_test PROPERTIES TIMEOUT 180 LABELS "client"
    ENVIRONMENT "ORV_OSM_NO_GPU=1;QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1")
endif()
