// The folders of the build that tests, fuzz targets and benchmarks run from: the source tree,
// the build folder and its staged install tree. They are found when the program runs (the
// build folder is the nearest folder above the program that holds CMakeCache.txt), so compiled
// objects carry no absolute path and the compiler cache serves every checkout of the tree.
//
// Programs built with jx_use_build_dirs() see them as JX_SOURCE_DIR, JX_BINARY_DIR and
// JX_STAGE_DIR, expressions of type const char*.
//
// The header is included into every unit of such a program, so its namespace is one no unit
// uses for anything else (a jx::test here would make a unit's own "test::" ambiguous).
#pragma once

namespace jx_build_dirs {

const char* SourceDir();
const char* BinaryDir();
const char* StageDir();

}  // namespace jx_build_dirs
