# The resource trees, in their registration order. Paths inside the trees are
# the ones the documents and the native code open (":/images/...", "qrc:/main.qml").
set(_qml ${CMAKE_CURRENT_SOURCE_DIR}/../qml)

qt_add_resources(orv_registry "orv_shaders" PREFIX "/" BASE ${_qml}
  FILES ${_qml}/shaders/mosaic.vert ${_qml}/shaders/mosaic.frag)

file(GLOB_RECURSE _images CONFIGURE_DEPENDS ${_qml}/images/*)
# Pictures of our own drawn at build time (pictures/drawpictures.cpp): the
# window icon and the quick-start tour's sketches. The drawing program runs
# with leak reports off: a sanitizer build must not fail on the font
# library's caches of a program that ends at once.
find_package(Qt6 REQUIRED COMPONENTS Svg)
add_executable(orv_drawpictures ${CMAKE_CURRENT_SOURCE_DIR}/pictures/drawpictures.cpp)
target_link_libraries(orv_drawpictures PRIVATE Qt6::Gui Qt6::Svg)
set(_drawn_dir ${CMAKE_CURRENT_BINARY_DIR}/drawn)
set(_drawn)
foreach(n ico_ORV.ico qt_img1.png qt_img2.png qt_img3.png qt_img_archive.png)
  set_source_files_properties(${_drawn_dir}/${n} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS images/${n})
  list(APPEND _drawn ${_drawn_dir}/${n})
endforeach()
add_custom_command(OUTPUT ${_drawn}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:orv_drawpictures> ${_qml}/images/app_icon.svg ${_drawn_dir}
  DEPENDS orv_drawpictures ${_qml}/images/app_icon.svg
  COMMENT "Drawing the window icon and the quick-start pictures")

# Layout icons, drawn from the layout templates themselves (one per image name
# a template gives; templates sharing a name take the first one's picture),
# and the busy spinner's frames.
file(GLOB _layout_templates CONFIGURE_DEPENDS ${_qml}/viewXML/*.xml)
set(_layout_icons)
foreach(t IN LISTS _layout_templates)
  file(STRINGS ${t} _image REGEX "image=\"[^\"]*\"" LIMIT_COUNT 1)
  string(REGEX MATCH "images/([A-Za-z0-9_]+\\.svg)" _ "${_image}")
  set(_icon "${CMAKE_MATCH_1}")
  if(_icon AND NOT _icon IN_LIST _layout_icons)
    list(APPEND _layout_icons ${_icon})
    set(out ${_drawn_dir}/${_icon})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${t} -DOUT=${out} -P ${CMAKE_CURRENT_SOURCE_DIR}/pictures/layouticon.cmake
      DEPENDS ${t} ${CMAKE_CURRENT_SOURCE_DIR}/pictures/layouticon.cmake VERBATIM)
    set_source_files_properties(${out} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS images/${_icon})
    list(APPEND _drawn ${out})
  endif()
endforeach()
set(_spinner)
foreach(i RANGE 1 7)
  set_source_files_properties(${_drawn_dir}/loading_${i}.svg PROPERTIES GENERATED TRUE
                              QT_RESOURCE_ALIAS images/loading_${i}.svg)
  list(APPEND _spinner ${_drawn_dir}/loading_${i}.svg)
endforeach()
add_custom_command(OUTPUT ${_spinner}
  COMMAND ${CMAKE_COMMAND} -DOUTDIR=${_drawn_dir} -P ${CMAKE_CURRENT_SOURCE_DIR}/pictures/spinner.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/spinner.cmake VERBATIM)
list(APPEND _drawn ${_spinner})

# The 3-D e-map scene's models (binary glTF), simple shapes of our own built
# by pictures/drawmodels.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_models)
foreach(m camera fisheye_camera emap emap_osm view missing people
          events/evt_motion events/evt_alarm events/evt_cross events/evt_audio events/evt_tampering
          events/evt_pir events/evt_autotracking events/evt_intrusion events/evt_temperature
          events/evt_people_counting events/evt_vehicle_license_plate events/evt_abandoned_object
          events/evt_miss_object events/evt_human events/evt_vehicle events/evt_departure
          events/evt_wrong_way events/evt_loitering)
  set_source_files_properties(${_drawn_dir}/glb/${m}.glb PROPERTIES GENERATED TRUE
                              QT_RESOURCE_ALIAS images/glb/${m}.glb)
  list(APPEND _models ${_drawn_dir}/glb/${m}.glb)
endforeach()
add_custom_command(OUTPUT ${_models}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pictures/drawmodels.py ${_drawn_dir}/glb
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/drawmodels.py VERBATIM
  COMMENT "Building the 3-D e-map models")
list(APPEND _drawn ${_models})

# Icons of the breeze theme (package breeze-icon-theme, LGPL-3+), under our
# names through one mapping table.
set(_breeze_dir /usr/share/icons/breeze)
set(_breeze_table ${CMAKE_CURRENT_SOURCE_DIR}/pictures/breeze-icons.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_breeze_table})
file(STRINGS ${_breeze_table} _breeze_rows REGEX "^[^#]")
set(_breeze)
foreach(row IN LISTS _breeze_rows)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 0 n)
  list(GET row 1 f)
  get_filename_component(src ${_breeze_dir}/${f} REALPATH)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${_breeze_dir}/${f} is missing: run scripts/setup-deps.sh (package breeze-icon-theme)")
  endif()
  # Copied under our name: two names may share one theme file.
  set(out ${CMAKE_CURRENT_BINARY_DIR}/breeze/${n})
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${src} ${out} DEPENDS ${src} VERBATIM)
  set_source_files_properties(${out} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS images/${n})
  list(APPEND _breeze ${out})
endforeach()
list(FILTER _images EXCLUDE REGEX "/README\\.md$")
qt_add_resources(orv_registry "orv_images" PREFIX "/" BASE ${_qml} FILES ${_images} ${_drawn} ${_breeze})

file(GLOB _docs CONFIGURE_DEPENDS ${_qml}/*.qml ${_qml}/*.js ${_qml}/component/*.qml ${_qml}/component/*.js
     ${_qml}/dialog/*.qml ${_qml}/dialog/*.js ${_qml}/dialog/eventrule/*.qml ${_qml}/dialog/eventrule/*.js)
qt_add_resources(orv_registry "orv_documents" PREFIX "/" BASE ${_qml} FILES ${_docs})

# The OpenStreetMap e-map page, its style, and its map library: MapLibre GL
# JS (npm maplibre-gl, BSD-3-Clause), fetched pinned and checked by
# scripts/fetch-maplibre.sh (setup-deps.sh runs it; a folder without it is
# fetched here), outside every build folder like the other fetched parts.
file(GLOB _web CONFIGURE_DEPENDS ${_qml}/web/*.html ${_qml}/web/*.json)
set(ORV_MAPLIBRE_DIR "${CMAKE_SOURCE_DIR}/.deps/maplibre-gl" CACHE PATH "MapLibre GL JS browser build")
if(NOT EXISTS "${ORV_MAPLIBRE_DIR}/VERSION")
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-maplibre.sh" "${ORV_MAPLIBRE_DIR}"
                  RESULT_VARIABLE _maplibre_fetch)
  if(NOT _maplibre_fetch EQUAL 0)
    message(FATAL_ERROR "MapLibre GL JS could not be fetched into ${ORV_MAPLIBRE_DIR} (scripts/fetch-maplibre.sh)")
  endif()
endif()
foreach(f maplibre-gl.js maplibre-gl.css)
  set_source_files_properties(${ORV_MAPLIBRE_DIR}/${f} PROPERTIES QT_RESOURCE_ALIAS web/${f})
  list(APPEND _web ${ORV_MAPLIBRE_DIR}/${f})
endforeach()
qt_add_resources(orv_registry "orv_web" PREFIX "/" BASE ${_qml} FILES ${_web})

# Translations: compiled from translations/*.ts when lrelease and sources exist.
file(GLOB _ts CONFIGURE_DEPENDS ${_qml}/translations/opc_*.ts)
find_program(ORV_LRELEASE lrelease HINTS /usr/lib/qt6/bin)
if(_ts AND ORV_LRELEASE)
  set(_qm)
  foreach(ts IN LISTS _ts)
    get_filename_component(name ${ts} NAME_WE)
    set(qm ${CMAKE_CURRENT_BINARY_DIR}/${name}.qm)
    add_custom_command(OUTPUT ${qm} COMMAND ${ORV_LRELEASE} -silent ${ts} -qm ${qm} DEPENDS ${ts})
    set_source_files_properties(${qm} PROPERTIES QT_RESOURCE_ALIAS ${name}.qm)
    list(APPEND _qm ${qm})
  endforeach()
  qt_add_resources(orv_registry "orv_translations" PREFIX "/" FILES ${_qm})
endif()

# Fonts: the Roboto faces of the system font package (fonts-roboto-unhinted,
# installed by scripts/setup-deps.sh).
set(_fontdir /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
set(_fonts)
foreach(face Light Italic Medium Regular Bold)
  set(_font ${_fontdir}/Roboto-${face}.ttf)
  if(NOT EXISTS ${_font})
    message(FATAL_ERROR "${_font} is missing: run scripts/setup-deps.sh (package fonts-roboto-unhinted)")
  endif()
  set_source_files_properties(${_font} PROPERTIES QT_RESOURCE_ALIAS Roboto-${face}.ttf)
  list(APPEND _fonts ${_font})
endforeach()
qt_add_resources(orv_registry "orv_fonts" PREFIX "/" FILES ${_fonts})

file(GLOB _sounds CONFIGURE_DEPENDS ${_qml}/sounds/*.wav)
foreach(s IN LISTS _sounds)
  get_filename_component(n ${s} NAME)
  set_source_files_properties(${s} PROPERTIES QT_RESOURCE_ALIAS ${n})
endforeach()
qt_add_resources(orv_registry "orv_sounds" PREFIX "/" FILES ${_sounds})

file(GLOB_RECURSE _views CONFIGURE_DEPENDS ${_qml}/viewXML/*.xml ${_qml}/viewXML/*.json)
if(_views)
  qt_add_resources(orv_registry "orv_views" PREFIX "/" BASE ${_qml} FILES ${_views})
endif()
