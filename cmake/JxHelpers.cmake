# Shared build helpers: warnings, sanitizers, the staged install tree, tests and fuzz targets.

set(JX_WARNINGS -Wall -Wextra -Wno-unused-parameter)
include(JxPrebuiltHeaders)

# The sanitizer build (the test tree) compiles the suite's own code at -O1: the checks stay, the
# programs run about twice as fast as at -O0 (the tests spend most of their time in the
# compiler and the debugger library), and the build costs a quarter more. Test sources, which
# are large functions of assertions run once, stay at -O0, where they compile twice as fast.
# Only the code the fuzz targets reach carries the fuzzer's coverage instrumentation; tests
# never do. KIND is "code" or "test".
function(jx_target_defaults target)
  set(kind code)
  if(ARGC GREATER 1)
    set(kind ${ARGV1})
  endif()
  target_compile_options(${target} PRIVATE ${JX_WARNINGS})
  if(JX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    if(kind STREQUAL "code")
      target_compile_options(${target} PRIVATE -O1)
    endif()
  endif()
  if(JX_FUZZ AND kind STREQUAL "code")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(JX_LINKER)
    target_link_options(${target} PRIVATE -fuse-ld=${JX_LINKER})
  endif()
  # Shared libraries are one or two units each, compiled with hidden visibility: no
  # precompiled header for them.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    jx_headers_register(${target} code)
  elseif(type STREQUAL "EXECUTABLE" AND kind STREQUAL "test")
    jx_headers_register(${target} test)
  elseif(type STREQUAL "EXECUTABLE")
    jx_headers_register(${target} program)
  endif()
endfunction()

# A static library of units shared by several deliverables.
function(jx_add_library name)
  add_library(${name} STATIC ${ARGN})
  jx_target_defaults(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# Staged programs and libraries carry no debug sections and no symbol table outside Debug
# builds: after each link they move to build/<x>/debug/<subdir>/<file>.debug, found by build id (cmake/JxSplitDebug.cmake).
# Debug builds (the test tree) keep them in place for debuggers and sanitizer reports.
function(jx_split_debug_info name subdir)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR NOT CMAKE_OBJCOPY OR NOT CMAKE_READELF)
    return()
  endif()
  target_link_options(${name} PRIVATE -Wl,--build-id)
  set(debug_dir ${CMAKE_BINARY_DIR}/debug)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${name}>
            -DDEBUG_FILE=${debug_dir}/${subdir}/$<TARGET_FILE_NAME:${name}>.debug
            -DDEBUG_DIR=${debug_dir} -DOBJCOPY=${CMAKE_OBJCOPY} -DREADELF=${CMAKE_READELF}
            -P ${CMAKE_SOURCE_DIR}/cmake/JxSplitDebug.cmake
    VERBATIM)
endfunction()

# A program placed in the staged install tree, in SUBDIR ("" for the base).
function(jx_add_program name subdir)
  add_executable(${name} ${ARGN})
  jx_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${JX_STAGE}/${subdir})
  jx_split_debug_info(${name} "${subdir}")
endfunction()

# A shared library placed in the staged install tree; only its C exports are visible.
function(jx_add_shared name subdir)
  add_library(${name} SHARED ${ARGN})
  jx_target_defaults(${name})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${JX_STAGE}/${subdir}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT JX_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  jx_split_debug_info(${name} "${subdir}")
endfunction()

# A developer tool that is not part of the install tree.
function(jx_add_tool name)
  add_executable(${name} ${ARGN})
  jx_target_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

# A GoogleTest program registered with CTest; its tests see the staged tree and the source tree.
# With JX_TESTS off the program is still defined (so a folder may add libraries to it) but is
# not built by default and not registered.
#
# The program is one CTest case that runs all its tests: starting a sanitized program costs about
# as much as a short test, so a process per test would spend much of the run starting programs.
# A long program is split with jx_test_shards().
function(jx_add_test name)
  if(JX_TESTS)
    add_executable(${name} ${ARGN})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
  endif()
  jx_target_defaults(${name} test)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main jx_testsupport)
  jx_use_build_dirs(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(JX_TESTS)
    # Registered once the folder is read, so a jx_test_shards() call after this one counts.
    # (EVAL, so the name is read now: a deferred call reads its arguments when it runs.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL jx_register_test [[${name}]])")
  endif()
endfunction()

# Splits the test program NAME into COUNT CTest cases that run side by side, each running every
# COUNT-th test of the program (GoogleTest's sharding), for programs that run longer than the
# rest of a test run's cases.
# May come before the program is defined.
function(jx_test_shards name count)
  set_property(GLOBAL PROPERTY JX_TEST_SHARDS_${name} ${count})
endfunction()

function(jx_register_test name)
  get_property(shards GLOBAL PROPERTY JX_TEST_SHARDS_${name})
  if(NOT shards OR shards EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}/${index} COMMAND ${name})
    # When each case starts is CTest's cost data's to say (tests/ctest-costs.txt).
    set_tests_properties(${name}/${index} PROPERTIES TIMEOUT 600
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# Gives TARGET the build's folders as JX_SOURCE_DIR, JX_BINARY_DIR and JX_STAGE_DIR, found when
# the program runs (common/testsupport/jx_build_dirs.h), so its objects hold no absolute path.
function(jx_use_build_dirs target)
  target_link_libraries(${target} PRIVATE jx_build_dirs)
  target_compile_definitions(${target} PRIVATE "JX_SOURCE_DIR=::jx_build_dirs::SourceDir()"
    "JX_BINARY_DIR=::jx_build_dirs::BinaryDir()" "JX_STAGE_DIR=::jx_build_dirs::StageDir()")
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/common/testsupport/jx_build_dirs.h>")
endfunction()

# A libFuzzer target (clang only). Built when JX_FUZZ is on; the CI script runs each for a
# bounded time. The fuzzer entry point lives in one source file that defines
# LLVMFuzzerTestOneInput.
function(jx_add_fuzzer name)
  if(NOT JX_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -O1)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(JX_LINKER)
    target_link_options(${name} PRIVATE -fuse-ld=${JX_LINKER})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY JX_FUZZ_TARGETS ${name})
endfunction()

# The Python interpreter the tests run scripts with (empty when there is none): the program
# itself rather than what PATH finds first, which may be a version manager's shim that costs a
# second of processor time at every start.
function(jx_python_interpreter out_var)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  set(python "")
  if(Python3_Interpreter_FOUND)
    set(python ${Python3_EXECUTABLE})
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
      OUTPUT_VARIABLE real RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND EXISTS "${real}")
      set(python ${real})
    endif()
  endif()
  set(${out_var} "${python}" PARENT_SCOPE)
endfunction()
