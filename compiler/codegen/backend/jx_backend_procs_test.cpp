/*
 * Builds a function table holding one function, writes an address into its RamMap, and checks that
 * ScratchByteFromProcTable returns it and throws for bad byte indices and for an unknown function.
 */
#include "compiler/codegen/backend/jx_backend_procs.h"

#include <gtest/gtest.h>

#include "compiler/codegen/ir/jx_prc_test_host.h"

namespace jx::codegen {
namespace {

TEST(BackendProcs, ScratchBytesComeFromTheRamMap) {
  ir::test::FakeHost host;
  ir::LabelCounter labels;
  labels.ResetLabelCounter();
  ir::ProcTable procs(host, labels);
  procs.InitFunctionTables();
  ir::Status status;
  procs.BeginFunction(host.Name("main"), 0, 0, status, false, 0);
  procs.EndFunction(0, status);
  ASSERT_TRUE(status.ok());
  const uint16_t f = procs.FunctionIndex(host.Name("main"));
  ASSERT_NE(f, 0);
  procs.Proc(f).RamMap[3] = 0x123;
  EXPECT_EQ(ScratchByteFromProcTable(procs, f, 3), 0x123);
  // 0 and 33 lie just outside 1..32, so a bound that is off by one fails here.
  for (uint16_t bad : {0, 33}) {
    try {
      ScratchByteFromProcTable(procs, f, bad);
      ADD_FAILURE() << "index " << bad << " accepted";
    } catch (const ir::IrError& e) {
      EXPECT_EQ(e.code(), ir::kErrInternal);
    }
  }
  EXPECT_THROW(ScratchByteFromProcTable(procs, 99, 1), ir::IrError);
}

}  // namespace
}  // namespace jx::codegen
