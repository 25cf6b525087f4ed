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

# qz_library(name SOURCES... [HEADERS headers...]): a subsystem library. Its
# public include root is a folder of the build tree that holds only the
# library's own headers (the ones beside its sources with the same stem, and
# the HEADERS it names), each under its path from the repository top, so they
# are included as "console/console.h" and an include of a layer that the
# library does not link fails to build.
function(qz_library name)
  cmake_parse_arguments(L "" "" "HEADERS" ${ARGN})
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(headers)
  foreach(h ${L_HEADERS})
    get_filename_component(h ${h} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND headers ${h})
  endforeach()
  foreach(src ${L_UNPARSED_ARGUMENTS})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(stem ${src} NAME_WE)
    if(EXISTS ${dir}/${stem}.h)
      list(APPEND headers ${dir}/${stem}.h)
    endif()
  endforeach()
  file(REMOVE_RECURSE ${root})
  foreach(h ${headers})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${h})
    get_filename_component(rel_dir ${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${root}/${rel_dir})
    file(CREATE_LINK ${h} ${root}/${rel} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
  qz_warnings(${name})
endfunction()

# test_support: the helpers the tests, benchmarks and fuzzers share (the
# scratch folder, the test-only encoders), included from the tests' folder
# as "tests/support/scratch_dir.h" (and an area's own,
# "tests/music/music_support.h").
function(qz_test_support)
  if(NOT TARGET test_support)
    set(root ${CMAKE_BINARY_DIR}/include/test_support)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${root}/tests SYMBOLIC)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
    add_library(test_support STATIC ${sources})
    target_include_directories(test_support PUBLIC ${root})
    qz_warnings(test_support)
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

# qz_add_subfolders(): adds every folder below the current one that has a
# CMakeLists.txt of its own, so an area grows without editing its parent.
macro(qz_add_subfolders)
  file(GLOB _qz_folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_qz_folder ${_qz_folders})
    if(IS_DIRECTORY ${_qz_folder} AND EXISTS ${_qz_folder}/CMakeLists.txt)
      add_subdirectory(${_qz_folder})
    endif()
  endforeach()
endmacro()
