# qz_warnings(target): the project's one set of warnings.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                         -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion)
  # g++ 12 reports -Wrestrict on plain std::string assignments at -O2
  # (a known false positive in libstdc++'s inlined char_traits copies).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qz_library(name SOURCES src... [HEADERS hdr...]): a subsystem library, one
# to a folder. Its public headers live under the folder's include/, each
# under its path as the programs include it (console/include/console/
# console.h is "console/console.h"), and are declared as the library's
# header file set, so only the libraries that link it can include them: an
# include of a layer that a library does not link fails to build. Headers
# that only the folder's own sources use stay beside them.
function(qz_library name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS" ${ARGN})
  add_library(${name} STATIC)
  target_sources(${name} PRIVATE ${L_SOURCES})
  if(L_HEADERS)
    target_sources(${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include
                   FILES ${L_HEADERS})
  endif()
  qz_warnings(${name})
endfunction()

# test_support: the helpers the tests, benchmarks and fuzzers share (the
# scratch folder, the test-only encoders), included from the tests' folder
# as "support/scratch_dir.h". An area's own helpers are included from its
# folder by their bare names ("music_support.h").
function(qz_test_support)
  if(NOT TARGET test_support)
    add_library(test_support STATIC)
    target_sources(test_support
      PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/implode_encoder.cpp
      PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/tests
        FILES ${PROJECT_SOURCE_DIR}/tests/support/ansi_like.h
              ${PROJECT_SOURCE_DIR}/tests/support/byte_streams.h
              ${PROJECT_SOURCE_DIR}/tests/support/counting_new.h
              ${PROJECT_SOURCE_DIR}/tests/support/dos_alias.h
              ${PROJECT_SOURCE_DIR}/tests/support/implode_encoder.h
              ${PROJECT_SOURCE_DIR}/tests/support/old_zip_encoders.h
              ${PROJECT_SOURCE_DIR}/tests/support/png_pixels.h
              ${PROJECT_SOURCE_DIR}/tests/support/private_tmpfs.h
              ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.h
              ${PROJECT_SOURCE_DIR}/tests/support/text_format_fixtures.h)
    qz_warnings(test_support)
    # The counting operator new, for the binaries that count allocations:
    # an object library, so that linking it always replaces the library's.
    add_library(counting_new OBJECT ${PROJECT_SOURCE_DIR}/tests/support/counting_new.cpp)
    target_link_libraries(counting_new PRIVATE test_support)
    qz_warnings(counting_new)
    # Where the build put the helper program, for the binaries that start
    # helpers (they do not run from artview's folder).
    add_library(helper_location OBJECT ${PROJECT_SOURCE_DIR}/tests/support/helper_location.cpp)
    target_link_libraries(helper_location PRIVATE music)
    target_compile_definitions(helper_location PRIVATE QZ_HELPER_PATH="$<TARGET_FILE:artview-helper>")
    add_dependencies(helper_location artview-helper)
    qz_warnings(helper_location)
  endif()
endfunction()

# qz_test(name SOURCES... LIBS libs...): one gtest binary per area.
function(qz_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qz_test_support()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  qz_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit)
endfunction()

# qz_fuzzer(name SOURCE LIBS...): a libFuzzer target, built only with clang
# (preset fuzz) into build/fuzz/fuzzers/, where the test script runs each
# one briefly.
function(qz_fuzzer name source)
  if(QZ_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${source})
    # Undefined behaviour stops the run like a crash, so a fuzzer that
    # finds any fails.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    qz_warnings(${name})
  endif()
endfunction()
