// Declarations compiled from a small C source into a real identifier table, a device selected
// from the staged database, and the allocator over both.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe::testing {

class AllocFixture {
 public:
  explicit AllocFixture(const CoreTraits& traits = JxhTraits())
      : tree_("alloc"), db_(std::string(JX_STAGE_DIR) + "/utils/devices.dat"), model_(traits, db_),
        host_(ctx_, labels_), ids_(&host_), alloc_(ids_, model_, AllocRulesOf(traits)) {}

  // Compiles SOURCE as declarations for DEVICE (with one #device OPTION word); the first status of the declarations.
  uint8_t Compile(const std::string& device, const std::string& source,
                  const std::string& option = "") {
    std::string path = tree_.Write("t.c", source);
    model_.ResetDeviceState();
    EXPECT_TRUE(model_.SelectDevice(device)) << device;
    if (!option.empty()) { EXPECT_TRUE(model_.ApplyDeviceOptions(option).applied) << option; }
    EXPECT_EQ(Setup(ctx_, path), kNoError);
    labels_.ResetLabelCounter();
    ids_.InitIdentifierTable();
    alloc_.Reset();
    state_ = DeclState{};
    Declarations decl(ctx_, ids_, state_, hooks_);
    uint8_t status = kNoError;
    decl.CompileDeclarationsToEnd(status);
    return status;
  }

  // The newest entry of that name (locals and parameters included).
  uint16_t Id(const std::string& text) {
    uint16_t name = ctx_.names.LookupName(false, text);
    for (uint16_t id = ids_.Count(); id >= kFirstUserId; --id)
      if (ids_.Rec(id).NameId == name) return id;
    return 0;
  }
  uint16_t Loc(const std::string& text) { return ids_.Rec(Id(text)).Location; }

  SourceTree tree_;
  CompileContext ctx_;
  DeviceDb db_;
  DeviceModel model_;
  jx::ir::LabelCounter labels_;
  ContextIdsHost host_;
  IdsTable ids_;
  DeclState state_;
  DeclHooks hooks_;
  RamAllocator alloc_;
};

}  // namespace jx::fe::testing
