// The register description file (sfr.txt) and what the Peripherals window builds from the device
// record: the peripheral groups a part has, its condition keywords, the I/O port lines, and the
// interpreter that turns a group's description lines and the target's RAM into the fixed-column
// report of registers, bits and bit fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jx::ide {

// One item of the peripheral list: the section key in sfr.txt and the list's caption.
struct PeripheralGroup {
  std::string key;
  std::string caption;
};

// The groups present in the 2048-byte device record REC, in list order.
std::vector<PeripheralGroup> PeripheralGroups(const std::vector<uint8_t>& rec);
// The part's condition keywords (compared ignoring case), the part name last.
std::vector<std::string> ConditionKeywords(const std::vector<uint8_t>& rec);
// The description lines of the "#PORTS" group, built from the record's port masks.
std::vector<std::string> PortLines(const std::vector<uint8_t>& rec);

// Appends the lines of section KEY of FILE to LINES: from the line after the one equal to KEY up
// to the end, the first empty line or the first line starting with '#'. A key not in the file
// gives no lines. False when the file cannot be read (WHY, when given, says why).
bool ReadRegisterSection(const std::string& file, const std::string& key, std::vector<std::string>& lines,
                         std::string* why = nullptr);

// A register's value by address; none for an address outside the target's RAM.
using RegisterReader = std::function<std::optional<uint8_t>(unsigned address)>;

// Interprets LINES (comments are cut off in place) against the part's CONDITIONS and the RAM
// read through READ, and writes the report into OUTPUT. IGNORED, when given, receives the
// description lines that do not have the form of their kind.
void ProcessRegisterDescription(const RegisterReader& read, const std::vector<std::string>& conditions,
                                std::vector<std::string>& lines, std::vector<std::string>& output,
                                std::vector<std::string>* ignored = nullptr);
// The same over a RAM image of RAM_SIZE bytes from address 0.
void ProcessRegisterDescription(const uint8_t* ram, size_t ram_size, const std::vector<std::string>& conditions,
                                std::vector<std::string>& lines, std::vector<std::string>& output);

}  // namespace jx::ide
