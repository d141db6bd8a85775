// The traits objects of the three builds.
#include "compiler/cores/traits/jx_core_traits.h"

namespace jx {
namespace {

// PIC18: ports at 0xF80-0xF88 with latches 9 and TRIS 18 registers above; port K, its latch
// and its TRIS register sit just below, at 0xF7D-0xF7F.
constexpr CorePort kPorts16[] = {
    {'A', 3968, 3977, 3986, 603}, {'B', 3969, 3978, 3987, 604}, {'C', 3970, 3979, 3988, 605},
    {'D', 3971, 3980, 3989, 606}, {'E', 3972, 3981, 3990, 607}, {'F', 3973, 3982, 3991, 608},
    {'G', 3974, 3983, 3992, 609}, {'H', 3975, 3984, 3993, 923}, {'J', 3976, 3985, 3994, 924},
    {'K', 3965, 3966, 3967, 933},
};

// 14-bit core: PORTA-PORTE at 5-9, TRIS registers in bank 1, no latches.
constexpr CorePort kPorts14[] = {
    {'A', 5, 5, 0x85, 603}, {'B', 6, 6, 0x86, 604}, {'C', 7, 7, 0x87, 605},
    {'D', 8, 8, 0x88, 606}, {'E', 9, 9, 0x89, 607},
};

// 12-bit core: the same port addresses; direction is set by the TRIS instruction, whose
// operand is the port's own address.
constexpr CorePort kPorts12[] = {
    {'A', 5, 5, 5, 603}, {'B', 6, 6, 6, 604}, {'C', 7, 7, 7, 605},
    {'D', 8, 8, 8, 606}, {'E', 9, 9, 9, 607},
};

constexpr CoreTraits kJxh = {
    .build = CoreBuild::kJxh,
    .name = "JXH",
    .build_family = 3,
    .interrupt_letter = 'H',
    .predefined_macro = "__JXH__",
    .default_pointer_bits = 16,
    .pointer_bits_after_select = 0,
    .accepts_high_ints = true,
    .accepts_pointer16 = true,
    .accepts_pointer5 = false,
    .icd_rom_start_in_bytes = true,
    .ram_layout = RamLayout::kBanks,
    .ram_map_size = 4096,
    .ram_bank_size = 256,
    .rom_page_words = 32768,
    .rom_page_max = 9,
    .cmcon_address = 4020,
    .lvdcon_address = 4050,
    .has_gie_bit = true,
    .gie_bit = 32663,
    .gie_bit_high_ints = 32662,
    .ports = kPorts16,
    .has_latches = true,
    .first_port_address = 3968,
    .tris_z_address = 144,
    .fuse_word_from_slot_bytes = true,
};

constexpr CoreTraits kJxm = {
    .build = CoreBuild::kJxm,
    .name = "JXM",
    .build_family = 1,
    .interrupt_letter = 'M',
    .predefined_macro = "__JXM__",
    .default_pointer_bits = 8,
    .pointer_bits_after_select = 0,
    .accepts_high_ints = false,
    .accepts_pointer16 = true,
    .accepts_pointer5 = false,
    .icd_rom_start_in_bytes = false,
    .ram_layout = RamLayout::kPerAddress,
    .ram_map_size = 1024,
    .ram_bank_size = 128,
    .rom_page_words = 2048,
    .rom_page_max = 4,
    .cmcon_address = 156,
    .lvdcon_address = 137,
    .has_gie_bit = true,
    .gie_bit = 95,
    .gie_bit_high_ints = 95,
    .ports = kPorts14,
    .has_latches = false,
    .first_port_address = 5,
    .tris_z_address = 0,
    .fuse_word_from_slot_bytes = false,
};

constexpr CoreTraits kJxb = {
    .build = CoreBuild::kJxb,
    .name = "JXB",
    .build_family = 0,
    .interrupt_letter = 'B',
    .predefined_macro = "__JXB__",
    .default_pointer_bits = 8,
    .pointer_bits_after_select = 5,
    .accepts_high_ints = false,
    .accepts_pointer16 = false,
    .accepts_pointer5 = true,
    .icd_rom_start_in_bytes = false,
    .ram_layout = RamLayout::kPerAddress,
    .ram_map_size = 1024,
    .ram_bank_size = 32,
    .rom_page_words = 512,
    .rom_page_max = 8,
    .cmcon_address = 7,
    .lvdcon_address = 4050,
    .has_gie_bit = false,  // the 12-bit core has no interrupts
    .gie_bit = 0,
    .gie_bit_high_ints = 0,
    .ports = kPorts12,
    .has_latches = false,
    .first_port_address = 5,
    .tris_z_address = 0,
    .fuse_word_from_slot_bytes = false,
};

}  // namespace

const CoreTraits& JxhTraits() { return kJxh; }
const CoreTraits& JxmTraits() { return kJxm; }
const CoreTraits& JxbTraits() { return kJxb; }

const CoreTraits& TraitsOf(CoreBuild build) {
  switch (build) {
    case CoreBuild::kJxm: return kJxm;
    case CoreBuild::kJxb: return kJxb;
    case CoreBuild::kJxh: break;
  }
  return kJxh;
}

}  // namespace jx
