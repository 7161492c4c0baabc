# Precompiled headers (KORVI_PCH): the Qt and GoogleTest headers every file of a target parses
# are parsed once per target instead. Off by default: ccache does not cache such builds, and a
# cached build gains nothing from them; the clean builds of scripts/ turn it on.
option(KORVI_PCH "Precompile the Qt and GoogleTest headers of each target" OFF)
set(korvi_pch_core <QByteArray> <QDateTime> <QHash> <QList> <QString> <QStringList> <QVariant>
    <functional> <memory> <optional> <string> <string_view> <vector>)
set(korvi_pch_widgets <QtWidgets>)
set(korvi_pch_tests <gtest/gtest.h> <gmock/gmock.h>)

# korvi_precompile(TARGET HEADERS...): precompiles those headers for the target when KORVI_PCH
# is on.
function(korvi_precompile target)
  if(KORVI_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# korvi_core_library(NAME DIR [LIBS ...]): a GUI-free static library made of every
# .cpp/.h below DIR except the gui/ folder, which belongs to the GUI library.
function(korvi_core_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/gui/")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  korvi_precompile(${name} ${korvi_pch_core})
endfunction()

# korvi_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(korvi_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KORVI_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KORVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_GUI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp)
    # The window tests are one file each, built alike: the first one's headers serve them all.
    get_property(pch_owner GLOBAL PROPERTY KORVI_GUI_TEST_PCH)
    if(KORVI_PCH AND pch_owner)
      target_precompile_headers(${name} REUSE_FROM ${pch_owner})
    else()
      korvi_precompile(${name} ${korvi_pch_tests} ${korvi_pch_core} ${korvi_pch_widgets})
      set_property(GLOBAL PROPERTY KORVI_GUI_TEST_PCH ${name})
    endif()
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/core_test_main.cpp)
    korvi_precompile(${name} ${korvi_pch_tests} ${korvi_pch_core})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# korvi_embed_version(TARGET MAJOR MINOR PATCH TWEAK): writes the four-part file version into
# the program file: a version resource on Windows, an ELF note elsewhere.
function(korvi_embed_version target major minor patch tweak)
  set(V_MAJOR ${major})
  set(V_MINOR ${minor})
  set(V_PATCH ${patch})
  set(V_TWEAK ${tweak})
  if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_note.c.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
    # The note is C: the target's precompiled (C++) headers are not for it.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
