# Precompiled headers. Most of a source's compile time is reading the same
# standard, Qt, Boost and GoogleTest headers again; a handful of shared
# precompiled headers (cmake/pch/*.h) read them once per build folder.
#
# GCC uses a precompiled header only when the source is built like the header
# was: the same optimisation level, -fpic/-fpie setting and sanitizers, and
# every macro defined for the header defined the same way for the source
# (macros the header never looks at may differ). Otherwise it reads the header
# as text, which is correct but slower than no precompiled header at all;
# -Winvalid-pch (set on every source that takes one) names each such case in
# the build log. So each holder target below builds one header with the least
# set of definitions its users all have (QT_CORE_LIB and QT_NO_DEBUG from
# Qt6::Core, FMT_SHARED from fmt, GTEST_HAS_PTHREAD from GoogleTest, NDEBUG),
# and a target takes the holder of its kind:
#   lib   libraries and other programs with Qt (-O2, -fPIC);
#   prog  programs without Qt (-O2, -fPIE);
#   test  the test sources of GoogleTest programs (those in a tests/ folder,
#         built at the test level of cmake/OrvTesting.cmake), -fPIC with Qt
#         and -fPIE without; the program's other sources (library sources
#         compiled in, generated moc files) keep the build's level and read
#         their headers as text;
# and of its family, by what it links: "qt" (a Qt module beyond Core), "qtcore",
# "engine" (Boost and fmt, as the engine's libraries) or "std". The test
# sources of programs that link the client's data service take a "client"
# test holder instead of the "qt" one, which adds the client's most read
# project headers, its test-support headers and Qt Test where the program
# reads them (see _orv_pch_client_holder below); Qt Test's definitions name
# the program's folder, so those holders are one per test folder.
# Test sources several programs share are built once, as an OBJECT library
# (orv_add_test_objects, cmake/OrvTesting.cmake), and take a test holder as
# a test program's own sources do.
# Targets built with hidden visibility take a holder built so.
#
# Only GCC builds take them (the fuzzing build uses clang, which refuses a
# mismatched header instead of reading it as text), and only with
# -DORV_PCH=ON: off, every compile command is as without this file. They stay
# off by default until a whole build of the plain, AddressSanitizer and
# ThreadSanitizer folders has passed with them.
option(ORV_PCH "Precompiled headers for the C++ sources (GCC)" OFF)
set(ORV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)
# The GoogleTest programs, for orv_apply_pch.
set_property(GLOBAL PROPERTY ORV_PCH_GTESTS "")

# Every name a target's compile sees through its links: its own
# LINK_LIBRARIES and, through each target of ours, their
# INTERFACE_LINK_LIBRARIES (link-only entries carry no compile settings).
# Imported targets found in a subfolder are not visible here; their names are
# enough.
function(_orv_pch_link_closure target out)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    if(item MATCHES "^::@" OR item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
      endif()
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Whether compile options change code generation in a way a precompiled
# header must match (sanitizers, -m, -O). A sanitizer build's options are
# every target's, the holders' included, so they are no target's own.
function(_orv_pch_own_codegen options out)
  set(own OFF)
  foreach(option IN LISTS options)
    if(option IN_LIST ORV_SANITIZE_COMPILE_OPTIONS)
      continue()
    endif()
    if(option MATCHES "sanitize|^-m|^-O")
      set(own ON)
    endif()
  endforeach()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# Hands the holder's name to the caller's `out`, and returns from the caller
# when it exists already; else creates it: an object library with one empty
# source.
macro(_orv_pch_new_holder name out)
  set(${out} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT ${ORV_PCH_DIR}/holder.cpp)
endmacro()

# The holder target of one kind and family (created on first use):
# an object library with one empty source whose precompiled header the
# users take.
function(_orv_pch_holder kind family hidden out)
  set(name orv_pch_${kind}_${family})
  if(hidden)
    string(APPEND name _hidden)
  endif()
  _orv_pch_new_holder(${name} ${out})
  set(headers ${ORV_PCH_DIR}/std.h)
  if(family MATCHES "^qt")
    target_link_libraries(${name} PRIVATE Qt6::Core)
    list(APPEND headers ${ORV_PCH_DIR}/qtcore.h)
    if(family STREQUAL "qt")
      # The other modules' headers without their QT_*_LIB definitions,
      # which a Qt-core-only user would not have.
      foreach(module Gui Qml QmlIntegration QmlModels Quick Network)
        target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
      endforeach()
      list(APPEND headers ${ORV_PCH_DIR}/qtquick.h)
    endif()
  elseif(family STREQUAL "engine")
    target_link_libraries(${name} PRIVATE Boost::boost fmt::fmt)
    list(APPEND headers ${ORV_PCH_DIR}/engine.h)
  endif()
  if(kind STREQUAL "test")
    target_link_libraries(${name} PRIVATE GTest::gtest)
    # Not QtTest: its headers read QT_GUI_LIB, QT_WIDGETS_LIB and
    # QT_TESTCASE_BUILDDIR, which differ from program to program.
    list(APPEND headers ${ORV_PCH_DIR}/gtest.h)
    # The level orv_add_gtest gives test sources.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${ORV_TEST_OPT_LEVEL}>)
  endif()
  if(kind STREQUAL "prog" OR (kind STREQUAL "test" AND NOT family MATCHES "^qt"))
    # As a program's sources are built (Qt's -fPIC wins over -fPIE).
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  if(hidden)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

# The client's test holders. A test program that links the client's data
# service (and so nearly all of the client) takes, instead of the "qt" test
# header, one that adds the client's most read project headers
# (pch/client.h), and where it can read them, the client's test-support
# headers (pch/clientsupport.h: it links the simulator fixture and the
# waiting helpers and reads the client's test folder) and Qt Test
# (pch/qttest.h: it links Qt6::Test). Each holder links what its part needs,
# so it has the same include folders and definitions as its users (and waits
# for their generated headers, not for their objects). Qt Test's definitions
# name the program's own folders (QT_TESTCASE_BUILDDIR, _SOURCEDIR), so a
# holder with Qt Test serves one folder, and only one with at least
# ORV_PCH_CLIENT_MIN_SOURCES such test sources: such a header takes about
# 25 CPU seconds to build and saves one to two per source that reads it, so
# below that it costs more than it saves, and the folder's sources take the
# holder without Qt Test, which all folders share.
# Off for now: a client holder is built with every definition of the
# libraries it reads, QT_WIDGETS_LIB among them, so Qt Test's and the test
# sources' `qApp` became the QApplication downcast in programs whose
# application is a QGuiApplication, which UndefinedBehaviorSanitizer reports
# (27 client test programs in the AddressSanitizer run). The client's test
# sources take the "qt" test holder meanwhile.
option(ORV_PCH_CLIENT "The client's test holders (pch/client.h)" OFF)
set(ORV_PCH_CLIENT_TESTS_DIR ${PROJECT_SOURCE_DIR}/orv_app/client/tests)
set(ORV_PCH_CLIENT_MIN_SOURCES 16)

# The parts of the client's test header a test program can take (empty: it
# does not link the client's data service).
function(_orv_pch_client_parts target links out)
  set(${out} "" PARENT_SCOPE)
  if(NOT ORV_PCH_CLIENT OR NOT "orv_dataservice" IN_LIST links)
    return()
  endif()
  set(parts client)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  if("orv_simfixture" IN_LIST links AND "orv_client_testsupport" IN_LIST links
     AND (dir STREQUAL ORV_PCH_CLIENT_TESTS_DIR OR ORV_PCH_CLIENT_TESTS_DIR IN_LIST includes))
    list(APPEND parts support)
  endif()
  if("Qt6::Test" IN_LIST links)
    list(APPEND parts qttest)
  endif()
  set(${out} ${parts} PARENT_SCOPE)
endfunction()

# The client's test holder of the given parts (created on first use); with
# Qt Test, the one of the program's folders.
function(_orv_pch_client_holder parts source_dir binary_dir out)
  set(name orv_pch_test_client)
  if("support" IN_LIST parts)
    string(APPEND name _support)
  endif()
  if("qttest" IN_LIST parts)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source_dir})
    string(MAKE_C_IDENTIFIER "${rel}" id)
    string(APPEND name _qttest_${id})
  endif()
  _orv_pch_new_holder(${name} ${out})
  target_link_libraries(${name} PRIVATE orv_dataservice GTest::gtest)
  set(headers ${ORV_PCH_DIR}/std.h ${ORV_PCH_DIR}/qtcore.h ${ORV_PCH_DIR}/qtquick.h ${ORV_PCH_DIR}/gtest.h)
  if("qttest" IN_LIST parts)
    # Qt6::Test's include folders, and its INTERFACE_COMPILE_DEFINITIONS as
    # they read for a target of that folder.
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE QT_TESTLIB_LIB QT_TESTCASE_BUILDDIR="${binary_dir}"
      QT_TESTCASE_SOURCEDIR="${source_dir}")
    list(APPEND headers ${ORV_PCH_DIR}/qttest.h)
  endif()
  list(APPEND headers ${ORV_PCH_DIR}/client.h)
  if("support" IN_LIST parts)
    target_link_libraries(${name} PRIVATE orv_simfixture orv_client_testsupport)
    target_include_directories(${name} PRIVATE ${ORV_PCH_CLIENT_TESTS_DIR})
    list(APPEND headers ${ORV_PCH_DIR}/clientsupport.h)
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${ORV_TEST_OPT_LEVEL}>)
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

# Every target of the folder and the folders under it.
function(_orv_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _orv_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once the whole tree is read (every target and link is known).
function(orv_apply_pch)
  if(NOT ORV_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # The modules the holders read, visible here too.
  find_package(Qt6 QUIET COMPONENTS Core Gui Qml Quick Network)
  if(ORV_BUILD_TESTS)
    find_package(Qt6 QUIET COMPONENTS Test)
  endif()
  find_package(Boost QUIET)
  find_package(fmt QUIET)
  get_property(gtests GLOBAL PROPERTY ORV_PCH_GTESTS)
  _orv_pch_targets(${PROJECT_SOURCE_DIR} targets)
  # The test sources per folder of the programs that could take a client
  # holder with Qt Test (each source once).
  foreach(target IN LISTS gtests)
    _orv_pch_link_closure(${target} links)
    if(NOT "orv_dataservice" IN_LIST links OR NOT "Qt6::Test" IN_LIST links)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    string(MAKE_C_IDENTIFIER "${dir}" dir_key)
    get_target_property(sources ${target} SOURCES)
    foreach(src IN LISTS sources)
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      get_property(test_level SOURCE ${abs} TARGET_DIRECTORY ${target} PROPERTY ORV_TEST_LEVEL)
      if(test_level AND abs MATCHES "\\.(cpp|cc|cxx)$")
        list(APPEND client_qttest_seen_${dir_key} ${abs})
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS gtests)
    get_target_property(dir ${target} SOURCE_DIR)
    string(MAKE_C_IDENTIFIER "${dir}" dir_key)
    if(DEFINED client_qttest_seen_${dir_key} AND NOT DEFINED client_qttest_sources_${dir_key})
      list(REMOVE_DUPLICATES client_qttest_seen_${dir_key})
      list(LENGTH client_qttest_seen_${dir_key} client_qttest_sources_${dir_key})
    endif()
  endforeach()
  set(test_sources "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^orv_pch_"
       # Qt's resource and QML cache objects: generated data, few headers.
       OR target MATCHES "_(resources_[0-9]+|qmlcache|init|copy_res|copy_qml)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cxx "")
    foreach(src IN LISTS sources)
      if(src MATCHES "\\.(cpp|cc|cxx)$")
        list(APPEND cxx ${src})
      endif()
    endforeach()
    if(NOT cxx)
      continue()
    endif()
    _orv_pch_link_closure(${target} links)
    # A target built with code-generation options of its own or of a target
    # of ours it links (a sanitizer of its own, -m or -O flags) fits no
    # holder.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    foreach(item IN LISTS links)
      if(TARGET ${item})
        get_target_property(imported ${item} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(more ${item} INTERFACE_COMPILE_OPTIONS)
        if(more)
          list(APPEND options ${more})
        endif()
      endif()
    endforeach()
    _orv_pch_own_codegen("${options}" own)
    # GLib's headers (umockdev's) name fields "signals", Qt's keyword: their
    # users read them before Qt's, which a precompiled Qt header would undo.
    foreach(item IN LISTS links)
      if(item MATCHES "UMOCKDEV|GLIB|GIO|GOBJECT|GSTREAMER|umockdev|glib|gio-|gobject|gstreamer")
        set(own ON)
      endif()
    endforeach()
    if(own AND NOT target IN_LIST gtests)
      continue()
    endif()
    set(family std)
    if("Boost::boost" IN_LIST links AND "fmt::fmt" IN_LIST links)
      set(family engine)
    endif()
    foreach(item IN LISTS links)
      if(item MATCHES "^Qt6::(Gui|Qml|Quick|Network|Widgets|QuickControls2|WebSockets|Multimedia|OpenGL)$")
        set(family qt)
        break()
      elseif(item MATCHES "^Qt6::")
        set(family qtcore)
      endif()
    endforeach()
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(inlines ${target} VISIBILITY_INLINES_HIDDEN)
    set(hidden OFF)
    if(visibility STREQUAL "hidden" AND inlines)
      set(hidden ON)
    elseif(visibility STREQUAL "hidden" OR inlines)
      continue()
    endif()
    if(target IN_LIST gtests)
      get_target_property(dir ${target} SOURCE_DIR)
      set(parts "")
      if(family STREQUAL "qt" AND NOT hidden)
        _orv_pch_client_parts(${target} "${links}" parts)
      endif()
      if(own)
        # Its test sources take none, nor do other programs' uses of them.
        set(holder none)
      elseif(parts)
        string(MAKE_C_IDENTIFIER "${dir}" dir_key)
        if("qttest" IN_LIST parts AND NOT client_qttest_sources_${dir_key} GREATER_EQUAL ORV_PCH_CLIENT_MIN_SOURCES)
          list(REMOVE_ITEM parts qttest)
        endif()
        get_target_property(binary_dir ${target} BINARY_DIR)
        _orv_pch_client_holder("${parts}" ${dir} ${binary_dir} holder)
        add_dependencies(${target} ${holder})
      else()
        _orv_pch_holder(test ${family} ${hidden} holder)
        add_dependencies(${target} ${holder})
      endif()
      foreach(src IN LISTS cxx)
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
        get_property(test_level SOURCE ${abs} TARGET_DIRECTORY ${target} PROPERTY ORV_TEST_LEVEL)
        if(test_level)
          # One source may serve several programs of its folder: it takes a
          # header only when they all want the same one.
          string(MAKE_C_IDENTIFIER "${dir}|${abs}" key)
          list(APPEND test_sources ${key})
          set(src_${key} ${abs})
          set(target_${key} ${target})
          list(APPEND holders_${key} ${holder})
        endif()
      endforeach()
    else()
      if(type STREQUAL "EXECUTABLE" AND NOT family MATCHES "^qt")
        set(kind prog)
      else()
        set(kind lib)
      endif()
      _orv_pch_holder(${kind} ${family} ${hidden} holder)
      target_precompile_headers(${target} REUSE_FROM ${holder})
      # Sources built with options of their own (the fisheye kernels' -mavx)
      # read their headers themselves.
      get_target_property(dir ${target} SOURCE_DIR)
      foreach(src IN LISTS cxx)
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
        get_property(options SOURCE ${abs} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
        _orv_pch_own_codegen("${options}" own)
        if(own)
          set_property(SOURCE ${abs} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES test_sources)
  foreach(key IN LISTS test_sources)
    list(REMOVE_DUPLICATES holders_${key})
    list(LENGTH holders_${key} count)
    if(NOT count EQUAL 1 OR holders_${key} STREQUAL "none")
      continue()
    endif()
    get_target_property(holder_dir ${holders_${key}} BINARY_DIR)
    set(pch ${holder_dir}/CMakeFiles/${holders_${key}}.dir/cmake_pch.hxx)
    set_property(SOURCE ${src_${key}} TARGET_DIRECTORY ${target_${key}} APPEND PROPERTY
      COMPILE_OPTIONS -Winvalid-pch -include ${pch})
    set_property(SOURCE ${src_${key}} TARGET_DIRECTORY ${target_${key}} APPEND PROPERTY
      OBJECT_DEPENDS ${pch}.gch)
  endforeach()
endfunction()
