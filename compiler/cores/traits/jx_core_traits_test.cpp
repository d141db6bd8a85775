#include "compiler/cores/traits/jx_core_traits.h"

#include <gtest/gtest.h>

#include <string>

#include "common/interrupts/gputils_header_reader.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx {
namespace {

// The core registers of each build against a part of that core in gputils.
TEST(CoreTraits, CoreRegistersAgreeWithGputils) {
  struct Case {
    const CoreTraits* traits;
    const char* part;
  };
  for (const Case& c : {Case{&JxhTraits(), "18f452"}, Case{&JxmTraits(), "16f877a"}, Case{&JxbTraits(), "16f57"}}) {
    SCOPED_TRACE(c.part);
    test::GputilsHeader header;
    ASSERT_TRUE(header.Load(c.part));
    EXPECT_EQ(header.Register("STATUS"), c.traits->status_address);
    EXPECT_EQ(header.Register("PORTA"), c.traits->first_port_address);
    const bool pic18 = c.traits->build == CoreBuild::kJxh;
    EXPECT_EQ(header.Register(pic18 ? "INDF0" : "INDF"), c.traits->indf_address);
    EXPECT_EQ(header.Register(pic18 ? "FSR0L" : "FSR"), c.traits->fsr_address);
    EXPECT_EQ(header.BitAddress("STATUS", "C"), c.traits->carry_bit);
    EXPECT_EQ(header.BitAddress("STATUS", "Z"), c.traits->zero_bit);
    if (c.traits->has_gie_bit) {
      EXPECT_EQ(header.BitAddress("INTCON", "GIE"), c.traits->gie_bit);
    }
    for (const CorePort& port : c.traits->ports) {
      const auto address = header.Register(std::string("PORT") + port.letter);
      if (address) {
        EXPECT_EQ(*address, port.address) << port.letter;
      }
    }
  }
}

// The code generators name STATUS and its flags by their own constants: they are the traits'.
TEST(CoreTraits, CodeGeneratorsFlagsAreTheTraits) {
  EXPECT_EQ(codegen::kCarry, JxhTraits().carry_bit);
  EXPECT_EQ(codegen::kZero, JxhTraits().zero_bit);
  for (const CoreTraits* t : {&JxmTraits(), &JxbTraits()}) {
    EXPECT_EQ(core14::kStatus, t->status_address);
    EXPECT_EQ(core14::kCarry, t->carry_bit);
    EXPECT_EQ(core14::kZero, t->zero_bit);
  }
}

TEST(CoreTraits, BuildsAreDistinct) {
  const CoreTraits* all[] = {&JxhTraits(), &JxmTraits(), &JxbTraits()};
  const CoreBuild builds[] = {CoreBuild::kJxh, CoreBuild::kJxm, CoreBuild::kJxb};
  const char* names[] = {"JXH", "JXM", "JXB"};
  const uint8_t families[] = {3, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&TraitsOf(builds[i]), all[i]);
    EXPECT_STREQ(all[i]->name, names[i]);
    EXPECT_EQ(all[i]->build_family, families[i]);
    EXPECT_EQ(std::string("+F") + names[i][2], all[i]->option_text);
    EXPECT_EQ(std::string("__") + names[i] + "__", all[i]->predefined_macro);
  }
}

}  // namespace
}  // namespace jx
