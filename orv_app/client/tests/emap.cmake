# The 3-D e-map: the orbit camera, matrices and mesh data (no GL), and its GL
# pieces (the glTF loader on the program's models and on GLBs the tests
# write, the generated meshes) on Mesa under a private Xvfb, once on desktop
# OpenGL and once on OpenGL ES through EGL.
orv_add_gtest(emap_geometry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emap_geometry_test.cpp
  LIBS orv_emap
  TIMEOUT 60)

find_package(TinyGLTF REQUIRED)
# A GL program registered twice: desktop OpenGL, and OpenGL ES through EGL
# (<name> with "_test" replaced by "_es_test").
function(emap_add_gl_test name source)
  orv_add_gtest(${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}
    LIBS orv_emap orv_registry orv_client_testsupport TinyGLTF::TinyGLTF Qt6::Quick
    LABELS emap xvfb mesa
    ENV "LIBGL_ALWAYS_SOFTWARE=1"
    TIMEOUT 240)
  if(TARGET ${name})
    string(REGEX REPLACE "_test$" "_es_test" es ${name})
    orv_add_test(NAME ${es} COMMAND ${name})
    set_tests_properties(${es} PROPERTIES TIMEOUT 240 LABELS "emap;xvfb;mesa;client"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LIBGL_ALWAYS_SOFTWARE=1;ORV_EMAP_GL=es")
  endif()
endfunction()
emap_add_gl_test(emap_gl_test emap_gl_test.cpp)

# The surface item's logic offscreen (no GL), and the software scene graph.
orv_add_gtest(emap_surface_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emap_surface_test.cpp
  LIBS orv_emap orv_client_testsupport Qt6::Quick
  LABELS emap
  TIMEOUT 60)

# The surface item in a real scene on Mesa under a private Xvfb, pixels read
# back: desktop OpenGL and OpenGL ES (EGL).
emap_add_gl_test(emap_scene_test emap_scene_test.cpp)

# Homography calibration, the people projector and the marker model (fake clock).
find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(emap_calibration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emap_calibration_test.cpp
  LIBS orv_emap orv_client_testsupport Qt6::Test
  LABELS emap
  TIMEOUT 60)

# Benchmark (built, not run by CI): frame times of the 3-D scene, syncIcon
# batching and addMarker cost. See the program's head.
if(ORV_BUILD_BENCHMARKS AND ORV_BUILD_TESTS)
  add_executable(emap_scene_bench ${CMAKE_CURRENT_LIST_DIR}/emap_scene_bench.cpp)
  target_link_libraries(emap_scene_bench PRIVATE orv_emap orv_registry orv_client_testsupport Qt6::Quick)
endif()

# The e-map screens (Qt Quick Test, offscreen): the e-map tile and its icons,
# the calibration dialog and the people-marker overlay over the real data
# service signed in to the simulator's "demo" server, its e-maps (pictures the
# simulator draws) and the real HomographyController.
if(ORV_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS QuickTest)
  set(_emapscreens_tests ${CMAKE_CURRENT_LIST_DIR}/qml/emapscreens)
  # The client's own engine calls start and stop the media engine
  # (libzplayer.so beside the program) as the client does.
  add_executable(emap_screens_qml_test ${_emapscreens_tests}/emapscreens_test_main.cpp
    ${PROJECT_SOURCE_DIR}/orv_app/client/startup/enginecalls.cpp)
  add_dependencies(emap_screens_qml_test zplayer zfisheye)
  set_target_properties(emap_screens_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(emap_screens_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_emapscreens_tests}")
  target_include_directories(emap_screens_qml_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(emap_screens_qml_test PRIVATE orv_registry orv_dataservice orv_startup orv_simfixture
    orv_client_testsupport GTest::gtest Qt6::QuickTest Qt6::Quick Qt6::Qml Qt6::Network)
  # The OpenStreetMap tile's web map.
  find_package(Qt6 REQUIRED COMPONENTS WebEngineQuick)
  target_link_libraries(emap_screens_qml_test PRIVATE Qt6::WebEngineQuick)
  target_compile_definitions(emap_screens_qml_test PRIVATE ORV_EMAP_WEBENGINE)
  # The tile on the demo's OpenStreetMap e-map with the simulator's
  # vector tiles: on a private Xvfb with Mesa, WebGL let through.
  orv_add_test(NAME emap_screens_osm_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_osm.qml)
  set_tests_properties(emap_screens_osm_test PROPERTIES
    LABELS "client;emap;simulator;xvfb;mesa"
    TIMEOUT 300
    ENVIRONMENT "ORV_EMAP_OSM=1;ORV_EMAP_XVFB=1;ORV_EMAP_SCENARIO=demo_ai;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1")
  # The client's e-map scenarios through the real main frame, the same way:
  # editor, drop-template cell, list, OpenStreetMap e-map in a grid tile,
  # checked against the simulator's request log.
  orv_add_test(NAME emap_screens_scenarios_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_client_scenarios.qml)
  set_tests_properties(emap_screens_scenarios_test PROPERTIES
    LABELS "client;emap;simulator;xvfb;mesa"
    TIMEOUT 300
    ENVIRONMENT "ORV_EMAP_OSM=1;ORV_EMAP_XVFB=1;ORV_EMAP_SCENARIO=demo_ai;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1")
  orv_add_test(NAME emap_screens_qml_test COMMAND emap_screens_qml_test
    EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE} "^needs the demo_ai scenario" "^needs the web engine")
  set_tests_properties(emap_screens_qml_test PROPERTIES
    LABELS "client;emap;simulator"
    TIMEOUT 240
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
  # The tile in 3-D where the surface draws: on a private Xvfb with Mesa.
  orv_add_test(NAME emap_screens_xvfb_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_tile_3d.qml)
  set_tests_properties(emap_screens_xvfb_test PROPERTIES
    LABELS "client;emap;simulator;xvfb;mesa"
    TIMEOUT 240
    ENVIRONMENT "ORV_EMAP_XVFB=1;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic")
  # People markers from the "demo_ai" scenario's NATS detections.
  orv_add_test(NAME emap_screens_people_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_people.qml)
  set_tests_properties(emap_screens_people_test PROPERTIES
    LABELS "client;emap;simulator;nats"
    TIMEOUT 240
    ENVIRONMENT "ORV_EMAP_SCENARIO=demo_ai;QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
  # The e-map in the real main frame's grid as a table of scenarios on the
  # "demo_ai" server: the OpenGL rows (flat, 3-D and back; an event in 3-D)
  # on a private Xvfb with Mesa, the failing renderer's row on the software
  # scene graph; the event and people rows in both.
  orv_add_test(NAME emap_client_xvfb_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_client.qml
    EXPECTED_SKIPS "^needs the software scene graph")
  set_tests_properties(emap_client_xvfb_test PROPERTIES
    LABELS "client;emap;simulator;nats;xvfb;mesa"
    TIMEOUT 300
    ENVIRONMENT "ORV_EMAP_XVFB=1;ORV_EMAP_SCENARIO=demo_ai;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic")
  orv_add_test(NAME emap_client_software_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_client.qml
    EXPECTED_SKIPS "^needs an X server with OpenGL")
  set_tests_properties(emap_client_software_test PROPERTIES
    LABELS "client;emap;simulator;nats"
    TIMEOUT 300
    ENVIRONMENT "ORV_EMAP_SCENARIO=demo_ai;QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QT_QUICK_CONTROLS_STYLE=Basic")
  # Automatic previews in the real main frame's grid playing through the
  # media engine: the "demo_ai" server with a fifth camera (livegrid_ai.json),
  # on a private Xvfb with Mesa and on the software scene graph offscreen.
  foreach(_preview xvfb software)
    orv_add_test(NAME emap_screens_preview_${_preview}_test COMMAND emap_screens_qml_test
      -input ${_emapscreens_tests}/tst_emap_client_preview.qml)
  endforeach()
  set(_preview_env "ORV_EMAP_SCENARIO=${CMAKE_CURRENT_LIST_DIR}/livegrid_ai.json;QT_QUICK_CONTROLS_STYLE=Basic")
  set_tests_properties(emap_screens_preview_xvfb_test PROPERTIES
    LABELS "client;emap;simulator;xvfb;mesa"
    TIMEOUT 240
    ENVIRONMENT "ORV_EMAP_XVFB=1;LIBGL_ALWAYS_SOFTWARE=1;${_preview_env}")
  set_tests_properties(emap_screens_preview_software_test PROPERTIES
    LABELS "client;emap;simulator"
    TIMEOUT 240
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${_preview_env}")
  # The editor's AI-line label boxes on the "demo_ai" camera whose services
  # know the zones.
  orv_add_test(NAME emap_screens_labels_test COMMAND emap_screens_qml_test -input ${_emapscreens_tests}/tst_emap_line_labels.qml)
  set_tests_properties(emap_screens_labels_test PROPERTIES
    LABELS "client;emap;simulator;nats"
    TIMEOUT 240
    ENVIRONMENT "ORV_EMAP_SCENARIO=demo_ai;QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic")
endif()
