# Unity (jumbo) builds of our libraries. A library's sources mostly read the
# same headers (Qt, Boost.Asio, fmt, the engine's own); compiled in batches of
# ORV_UNITY_BATCH_SIZE sources, one compile reads them once per batch instead
# of once per source: the libraries took about a third less compile CPU
# time in batches (measured in the plain folder with precompiled headers).
# Executables and test programs keep one object per source. -DORV_UNITY=OFF
# gives every library one object per source again, for quick incremental
# work on one file.
#
# Sources of one batch share one translation unit: a name defined in a
# source's anonymous namespace or as static must not repeat in another source
# of the same library, and a source whose own macros or file-scope
# `using namespace` would change a later source is kept out of the batches
# with SKIP_UNITY_BUILD_INCLUSION in its CMakeLists (each mark says why).
# Sources with compile options, definitions or include folders of their own
# (the fisheye kernels' -mavx) are kept out by CMake itself.
option(ORV_UNITY "Build our libraries in unity batches (OFF: one object per source)" ON)
set(ORV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch of a library")
# Libraries whose sources still repeat file-local names (helpers and constants
# of the same name in several sources): one object per source until those
# names are their own.
set(ORV_UNITY_NOT_YET orv_automation_data)

# Called once the whole tree is read. Our library targets: static, object,
# shared and module libraries of ours, not the precompiled headers' holders
# nor the targets Qt generates (resources, QML caches and plugins' init
# objects: generated data).
function(orv_apply_unity)
  if(NOT ORV_UNITY)
    return()
  endif()
  # Every target of the tree (the walk of cmake/OrvPch.cmake, included before).
  _orv_pch_targets(${PROJECT_SOURCE_DIR} targets)
  # Test programs and the test sources built once for several of them
  # (orv_add_test_objects) keep one object per source.
  get_property(tests GLOBAL PROPERTY ORV_PCH_GTESTS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^orv_pch_"
       OR target MATCHES "_(resources_[0-9]+|qmlcache|init|copy_res|copy_qml)$"
       OR target IN_LIST ORV_UNITY_NOT_YET OR target IN_LIST tests)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORV_UNITY_BATCH_SIZE})
    set_property(GLOBAL APPEND PROPERTY ORV_UNITY_TARGETS ${target})
  endforeach()
  get_property(unity GLOBAL PROPERTY ORV_UNITY_TARGETS)
  list(JOIN unity "\n" unity)
  file(WRITE ${CMAKE_BINARY_DIR}/unity_targets.txt "${unity}\n")
endfunction()
