// A small compile as the debug-file writers see it, for the writers' tests: a PIC18F452 with a
// few program words, two source files, identifiers of several kinds and #ROM bytes beyond
// program memory (configuration and EEPROM).
#pragma once

#include "compiler/formats/debugfiles/jx_debug_input.h"

namespace jx::formats::test {

inline DebugFileInput SmallProgram() {
  DebugFileInput in;
  in.version = "3.230";
  in.family = "JXH";
  in.device_name = "PIC18F452";
  in.c_device_id = 452;
  in.time.tm_year = 126;
  in.time.tm_mon = 11;
  in.time.tm_mday = 4;
  in.time.tm_hour = 9;
  in.time.tm_min = 5;
  in.rom_words = 16384;
  in.program.assign(0x102, -1);
  in.program[0] = 0xEF02;
  in.program[1] = 0xF000;
  in.program[2] = 0x0E05;
  in.program[3] = 0x6E20;
  in.program[0x100] = 0x1234;
  in.program[0x101] = 0x0012;
  codegen::RomByteRun config;
  config.Address = 0x300001;
  config.Data = {0x22, 0x0E};
  codegen::RomByteRun eeprom;
  eeprom.Address = 0xF00000;
  eeprom.Data = {1, 2, 3};
  in.rom_runs = {eeprom, config};
  in.sources = {{"/src/blink.c", std::string("\x12\x00\x03\x00", 4)}, {"/inc/18f452.h", ""}};
  in.defines = {"LED PIN_B0"};
  in.option_signature = std::string("\x00\x10\x09\x09\x0a", 5);
  in.debugger_streams.assign(8, '\0');
  return in;
}

}  // namespace jx::formats::test
