# Precompiled headers for the clang build. Most of a unit's compile time is spent reading the
# standard library's, GoogleTest's and Qt's headers, so each kind of target reuses one
# precompiled header made once by a small donor target compiled with the same flags (a
# precompiled header must match the optimisation level, sanitizers and position-independence
# of the units that use it):
#   jx_headers_code      the suite's libraries (-fPIC, optimised, fuzzer coverage)
#   jx_headers_program   programs and tools (-fPIE, optimised)
#   jx_headers_test      test programs (-fPIE, -O0), with GoogleTest
# and a Qt variant of each for targets that link Qt. The helpers of JxHelpers.cmake register
# their targets; jx_apply_precompiled_headers(), called once every folder is added, picks the
# donor of each target by its kind and whether Qt is among the libraries it links.
#
# Units still include what they use: neither a precompiled header nor a unity batch (whose
# earlier units' includes a later unit sees) may hide a missing #include, so the include check
# (scripts/check-includes.py, a test) reads every file for the standard names it uses.

set(jx_headers_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(jx_headers_default ON)
endif()
option(JX_PREBUILT_HEADERS "Use precompiled headers" ${jx_headers_default})

set(JX_HEADERS_STD
  <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <optional> <set> <sstream> <stdexcept>
  <string> <string_view> <unordered_map> <utility> <vector>)
set(JX_HEADERS_QT <QtWidgets/QtWidgets>)
set(JX_HEADERS_GTEST <gtest/gtest.h>)

# Records TARGET as a user of the precompiled header of KIND (code, program or test).
function(jx_headers_register target kind)
  if(JX_PREBUILT_HEADERS)
    set_property(GLOBAL APPEND PROPERTY JX_HEADERS_TARGETS "${target}:${kind}")
  endif()
endfunction()

function(jx_headers_donor name kind qt)
  set(source ${CMAKE_BINARY_DIR}/headers/${name}.cpp)
  if(kind STREQUAL "code")
    file(WRITE ${source} "// Donor of the libraries' precompiled header.\nint jx_${name}() { return 0; }\n")
    add_library(${name} STATIC ${source})
  else()
    file(WRITE ${source} "// Donor of the precompiled header of the ${kind} programs.\nint main() { return 0; }\n")
    add_executable(${name} ${source})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/headers)
  endif()
  if(kind STREQUAL "test")
    jx_target_defaults(${name} test)
    target_link_libraries(${name} PRIVATE GTest::gtest)
    set(headers ${JX_HEADERS_STD} ${JX_HEADERS_GTEST})
  else()
    jx_target_defaults(${name} code)
    set(headers ${JX_HEADERS_STD})
  endif()
  if(qt)
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    list(APPEND headers ${JX_HEADERS_QT})
    if(kind STREQUAL "test")
      # Qt's test library defines QT_TESTCASE_BUILDDIR as each target's own folder, and a
      # macro defined otherwise than in the precompiled header is an error: the donor takes
      # only the library's headers.
      target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      list(APPEND headers <QtTest/QtTest>)
    endif()
  endif()
  # No time stamp in the header, so the compiler cache can reuse what was built from it.
  target_compile_options(${name} PRIVATE -Xclang -fno-pch-timestamp)
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# True in OUT when TARGET links a Qt library, directly or through the suite's own libraries.
function(jx_headers_links_qt target out)
  set(pending ${target})
  set(seen)
  set(found FALSE)
  # The loop tests the list's length: a list whose last entry ends in -NOTFOUND is false.
  list(LENGTH pending left)
  while(left GREATER 0)
    list(POP_FRONT pending t)
    list(LENGTH pending left)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    foreach(lib IN LISTS libs)
      if(lib MATCHES "Qt6::")
        set(found TRUE)
        break()
      endif()
      if(TARGET ${lib})
        list(APPEND pending ${lib})
      endif()
    endforeach()
    list(LENGTH pending left)
    if(found)
      break()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(jx_apply_precompiled_headers)
  if(NOT JX_PREBUILT_HEADERS)
    return()
  endif()
  get_property(entries GLOBAL PROPERTY JX_HEADERS_TARGETS)
  set(donors)
  foreach(entry IN LISTS entries)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 target)
    list(GET parts 1 kind)
    jx_headers_links_qt(${target} qt)
    set(donor jx_headers_${kind})
    if(qt)
      set(donor jx_headers_${kind}_qt)
    endif()
    if(NOT TARGET ${donor})
      jx_headers_donor(${donor} ${kind} ${qt})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
