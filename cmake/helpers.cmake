# qz_warnings(target): the project's one set of warnings.
function(qz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
                         -Wunused -Woverloaded-virtual)
  # g++ 12 reports -Wrestrict on plain std::string assignments at -O2
  # (a known false positive in libstdc++'s inlined char_traits copies).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qz_library(name SOURCES...): a subsystem library with its include root at
# the repository top, so headers are included as "console/console.h".
function(qz_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  qz_warnings(${name})
endfunction()

# qz_test(name SOURCES... LIBS libs...): one gtest binary per area.
function(qz_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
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
