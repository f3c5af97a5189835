# A module is one folder of library/: a static library LumivaleKit_<name> built from every source in it.
# LumivaleKit (library/CMakeLists.txt) links all of them.
set(LUMIVALE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# Precompiled headers: the standard and Qt headers most of our files include, plus each kind of target's
# framework. Every target precompiles its own, as their compile definitions differ.
set(LUMIVALE_PCH <algorithm> <cmath> <cstdint> <cstring> <functional> <limits> <memory> <optional> <vector>
  <QByteArray> <QString>)
set(LUMIVALE_TEST_PCH ${LUMIVALE_PCH} <gtest/gtest.h> <gmock/gmock.h> <QDir> <QFile> <QFileInfo> <QTemporaryDir>)
set(LUMIVALE_BENCH_PCH ${LUMIVALE_PCH} <benchmark/benchmark.h>)

function(lumivale_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT sources)
    # A folder not yet started (or header-only) still gives its dependencies to its users.
    add_library(LumivaleKit_${name} INTERFACE)
    target_include_directories(LumivaleKit_${name} INTERFACE ${PROJECT_SOURCE_DIR}/library)
    target_link_libraries(LumivaleKit_${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(LumivaleKit_${name} STATIC ${sources} ${headers})
  target_include_directories(LumivaleKit_${name} PUBLIC ${PROJECT_SOURCE_DIR}/library)
  target_compile_options(LumivaleKit_${name} PRIVATE ${LUMIVALE_WARNINGS})
  target_link_libraries(LumivaleKit_${name} PUBLIC ${M_DEPS})
  target_precompile_headers(LumivaleKit_${name} PRIVATE ${LUMIVALE_PCH})
endfunction()

# Tests never touch the user's real data or cache folders (XDG_* point into the build).
# One test executable per folder of tests/ (tests/<name>/*Test.cpp), linked to what it names.
# PIXELS: the folder's tests work on pixels themselves, so a sanitized build keeps them optimised.
function(lumivale_test name)
  cmake_parse_arguments(T "PIXELS" "" "DEPS" ${ARGN})
  # A folder's TestMain.cpp, when it has one, replaces GoogleTest's main (e.g. to make a QApplication).
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*Test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/TestMain.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_compile_options(test_${name} PRIVATE ${LUMIVALE_WARNINGS})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(test_${name} PRIVATE ${LUMIVALE_TEST_PCH})
  if(LUMIVALE_SANITIZE AND NOT T_PIXELS)
    # Calls and checks, most of it: unoptimised, it compiles in about two thirds of the time, runs as fast.
    target_compile_options(test_${name} PRIVATE -O0)
  endif()
  # RAW files are read only after the probe helper has read them (imageio/RawProbe.h).
  add_dependencies(test_${name} lumivale-rawprobe)
  # Tests run from the build folder, where the relative source paths ccache gives __FILE__ resolve; one
  # ctest test per suite, listed when ctest runs (TestSuites.cmake).
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(LUMIVALE_TEST_PROGRAM [==[$<TARGET_FILE:test_${name}>]==])
set(LUMIVALE_TEST_FOLDER [==[${name}]==])
set(LUMIVALE_TEST_DIR [==[${CMAKE_BINARY_DIR}]==])
set(LUMIVALE_TEST_ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-home/cache]==])
set(LUMIVALE_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
