// The fixed sequences the debugger library's exports run on the current target: download,
// verification of a file, blank check, erase, read-back into a HEX file and checksum. Each
// raises EICDException (or a descendant) with the export's message on failure, and switches the
// programming voltage off on every way out, a failure included.
#pragma once

#include <cstdint>
#include <string>

#include "debuglib/targets/device_object.h"
#include "debuglib/targets/file_loaders.h"
#include "debuglib/targets/unit_firmware.h"

namespace jx::dbg {

// Parts whose configuration decides nothing about debugging: a debug download keeps its
// option for them.
bool DebugsWhateverTheConfiguration(const std::string& part);

// Programs FILE_NAME into TARGET. DEBUG_OPTION 1 asks for a debug download (program, then the
// debug executive on PIC18 and 14-bit parts) and is handed back as 1 when one was made, 0 when
// the configuration does not allow debugging; ERASE_FLAG is the erase flag of a plain download.
void DownloadToTarget(TGetFileLoader& loaders, TFPIC& target, const std::string& file_name, uint8_t& debug_option,
                      bool erase_flag, const TDbgProgressCallback& progress);
// Compares TARGET with FILE_NAME; the differences go to the verification results.
void VerifyFile(TGetFileLoader& loaders, TFPIC& target, const std::string& file_name,
                const TDbgProgressCallback& progress);
// AREA 1 the whole part, 2 program memory, 3 data EEPROM; other values compare with the image
// as it is.
void VerifyBlank(TFPIC& target, uint8_t area, bool cancel_allowed, const TDbgProgressCallback& progress);
// WHAT 0 program memory, 1 data EEPROM, 2 what the memory flags select; other values erase
// nothing.
void EraseChip(TFPIC& target, uint8_t what);
// Reads the target and writes it to FILE_NAME as an Intel HEX file.
void UploadFromTarget(TFPIC& target, const std::string& file_name, const TDbgProgressCallback& progress);
uint16_t CalcChecksum(TFPIC& target, const TDbgProgressCallback& progress);
// Writes the unit's firmware from HEX_FILE through WRITER (the factory's firmware writer): the
// file's last line naming a PIC18 part selects the 16-bit-core layout; the bootloader's own
// image ("booload.hex") cannot be cancelled. A file that holds nothing for the unit's memory is
// refused.
void UpdateUnitFirmware(TFTAVICD& writer, const std::string& hex_file, const TDbgProgressCallback& progress);

}  // namespace jx::dbg
