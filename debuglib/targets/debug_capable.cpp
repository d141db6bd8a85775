#include "debuglib/targets/debug_capable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/hex_text.h"

namespace jx::dbg {
namespace {

constexpr uint8_t kStatusReply = 0xD0;
constexpr uint32_t kStillRunning = 0xFFFFFF;
// Kinds of the style record's read-algorithm entries.
enum ReadHow : uint8_t { kNone = 0, kRead = 1, kMinus80 = 2, kMinus100 = 3, kBlackout = 4, kUsePCL = 5, kAlias = 6 };
constexpr int kReadEntries = 47;
// Link pieces of the debug RAM and EEPROM writes.
constexpr size_t kDebugPiece = 16;

// The 24-bit program counter of a status packet; false for anything else.
bool StatusPc(const TAVPacket& packet, uint32_t& pc) {
  if (packet.Data.size() < 2) return false;
  uint8_t code = 0;
  Bytes payload;
  try {
    ParsePacket(packet, code, payload);
  } catch (const EICDException&) {
    return false;
  }
  if (code != kStatusReply) return false;
  pc = ByteAt(payload, 1) | ByteAt(payload, 2) << 8 | static_cast<uint32_t>(ByteAt(payload, 3)) << 16;
  return true;
}

// Sends BLOCK in pieces of at most 16 bytes at consecutive addresses.
template <typename Send>
void SendInPieces(const memdata& block, Send&& send) {
  for (size_t at = 0; at < block.Data.size(); at += kDebugPiece) {
    const size_t n = std::min(kDebugPiece, block.Data.size() - at);
    send(memdata{block.Address + static_cast<int32_t>(at),
                 Bytes(block.Data.begin() + static_cast<long>(at), block.Data.begin() + static_cast<long>(at + n)), 0});
  }
}

}  // namespace

void TDebugCapable::CalibrateOscillator(uint16_t&, double&) {
  throw EICDException("Cannot calibrate target, the device does not support this functionality.");
}

void TDebugCapable::SetIcdRecord(const TIcdStyleRecord& style) {
  TFPIC::SetIcdRecord(style);
  BuildAliases();
}

void TDebugCapable::BuildAliases() {
  Aliases.Clear();
  for (int e = 1; e <= kReadEntries; ++e) {
    const int address = IcdStyle.ReadStart(e);
    const int count = IcdStyle.ReadLength(e);
    const uint8_t how = IcdStyle.ReadHow(e);
    if (address == 0xFFFF || how == kNone) continue;
    switch (how) {
      case kRead: Aliases.AddRead(address, address, count); break;
      case kMinus80: Aliases.AddDependency(address, address - 0x80, count); break;
      case kMinus100: Aliases.AddDependency(address, address - 0x100, count); break;
      case kBlackout: Aliases.AddBlackout(address, count); break;
      case kUsePCL: Aliases.AddUsePCL(address, count); break;
      case kAlias:
        if (e < kReadEntries) Aliases.AddRead(address, IcdStyle.ReadStart(e + 1), count);
        ++e;
        break;
      default: break;
    }
  }
  Aliases.ResolveDependencies();
}

void TDebugCapable::SetDebugConfigWord() {
  // A file address: the executive's conversion takes it to the device's.
  ConfigBlock.Address = 0x400E;
  ConfigBlock.Data = {0x84, 0x31};
  ConfigAddressConverted = false;
}

void TDebugCapable::PrepareDebugConfig() {
  BeginProgramWrite();
  EraseBeforeWrite(true);
  SetDebugConfigWord();
}

int TDebugCapable::ExecutiveImageSize() const {
  int total = 0;
  for (const StoredMem& block : ExecutiveBlocks) total += static_cast<int>(block.Data.size());
  return total;
}

void TDebugCapable::ExecutiveToDeviceAddresses() {
  if (AddressesConverted) return;
  for (StoredMem& block : ExecutiveBlocks) block.Address = FileToDeviceAddress(block.Address);
  if (!ConfigAddressConverted) ConfigBlock.Address = FileToDeviceAddress(ConfigBlock.Address);
  AddressesConverted = true;
  ConfigAddressConverted = true;
}

void TDebugCapable::WriteDebugExecutive(const TDbgProgressCallback& progress, bool cancel_allowed,
                                        bool verify_cancel_allowed, int write_from, int write_to, int verify_from,
                                        int verify_to, bool pic18) {
  const uint32_t start = ExecutiveStart();
  const int size = IcdStyle.U16(devrec::kIcdSize);
  const int bytes = pic18 ? size : 2 * size;
  // The style record holds at most 896 image bytes; a larger size would read past it.
  if (bytes > kMaxExecutiveBytes)
    throw EICDException("The debugger image of the ICD style record is too large: " + std::to_string(bytes) +
                        " bytes");
  // Each write starts from the executive alone, so repeated writes do not pile up copies.
  ExecutiveBlocks.clear();
  StoredMem executive;
  executive.Address = static_cast<int32_t>(pic18 ? start : 2 * start);
  for (int i = 0; i < bytes; ++i) executive.Data.push_back(IcdStyle.ImageByte(i));
  ExecutiveBlocks.push_back(std::move(executive));
  AddressesConverted = false;
  if (pic18) {
    const uint32_t k = start / 2;
    const uint16_t w1 = static_cast<uint16_t>(0xEF00 | (k & 0xFF));
    const uint16_t w2 = static_cast<uint16_t>(0xF000 | ((k >> 8) & 0xFFF));
    ExecutiveBlocks.push_back({0x200028, {static_cast<uint8_t>(w1), static_cast<uint8_t>(w1 >> 8),
                                          static_cast<uint8_t>(w2), static_cast<uint8_t>(w2 >> 8)}});
  } else {
    const uint16_t w = static_cast<uint16_t>(0x2800 | (start & 0xFFF));
    ExecutiveBlocks.push_back({0x4008, {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}});
  }
  ImageName = "Debugger";

  // Repack without the dsPIC gap, then convert.
  const int packet = PacketSize();
  TBlockList repacked;
  int64_t running = -1;
  for (const StoredMem& block : ExecutiveBlocks) {
    if (block.Address != running || static_cast<int>(repacked.back().Data.size()) >= packet) {
      repacked.push_back({block.Address, {}});
      running = block.Address;
    }
    for (uint8_t b : block.Data) {
      if (static_cast<int>(repacked.back().Data.size()) >= packet) repacked.push_back({static_cast<int32_t>(running), {}});
      repacked.back().Data.push_back(b);
      ++running;
    }
  }
  repacked.erase(std::remove_if(repacked.begin(), repacked.end(), [](const StoredMem& b) { return b.Data.empty(); }),
                 repacked.end());
  ExecutiveBlocks = std::move(repacked);
  ExecutiveToDeviceAddresses();

  const int total = ExecutiveImageSize();
  int done = 0;
  for (const StoredMem& block : ExecutiveBlocks) {
    if (progress) {
      const int percent = static_cast<int>(
          std::nearbyint(total == 0 ? write_from : static_cast<double>(done) * (write_to - write_from) / total + write_from));
      if (!progress(percent, cancel_allowed ? 1 : 0, "Downloading Debugger")) {
        EndProgramming();
        throw EICDMemoryWriteFailed("Canceled by the user");
      }
    }
    ProgramWordsReplaced(block.Address, static_cast<int>(block.Data.size()));
    WriteProgramBlock(ToMemData(block));
    done += static_cast<int>(block.Data.size());
  }
  VerifyExecutive(progress, verify_cancel_allowed, false, verify_from, verify_to);
}

void TDebugCapable::VerifyExecutive(const TDbgProgressCallback& progress, bool cancel_allowed,
                                    bool select_read_algorithm, int from, int to) {
  if (select_read_algorithm && !ExecutiveBlocks.empty()) BeginProgramRead(ExecutiveBlocks.front().Address);
  const int total = ExecutiveImageSize();
  const double ratio = total == 0 ? 0.0 : static_cast<double>(to - from) / total;
  int done = 0;
  auto report = [&] {
    if (!CallProgress(progress, static_cast<int>(std::nearbyint(done * ratio + from)), cancel_allowed,
                      "Verify Data: ") &&
        cancel_allowed) {
      EndProgrammingQuietly();
      throw EICDMemoryVerifyFailed("Canceled by the user");
    }
  };
  report();
  for (const StoredMem& block : ExecutiveBlocks) {
    const memdata expected = ToMemData(block);
    memdata actual;
    if (!ReadBackProgramBlock(expected, actual)) {
      if (actual.Data.size() != expected.Data.size())
        throw EICDMemoryVerifyFailed("The ICD did not return the request amount of data");
      RecordMismatches(expected, actual, 1);
    }
    done += static_cast<int>(block.Data.size());
    report();
  }
}

void TDebugCapable::EnterDebugMode() {
  next_pc_ = static_cast<int>(Cmd().CmdResetIntoDebugger());
  LastPC = 1;
  StepBeforeRun = false;
  // The program starts again: nothing of it waits for input any more.
  InputRequested = false;
}

const TBreakPoint* TDebugCapable::SoftwareBreakAt(int address) {
  const TBreakPoint* breakpoint = Breakpoints.Find(address);
  return breakpoint != nullptr && breakpoint->Kind == TBreakPoint::kSoftware ? breakpoint : nullptr;
}

int TDebugCapable::SingleStep() {
  const int address = next_pc_;
  // Halted in a break: the target leaves it for the break's own address, not the word after.
  if (StepBeforeRun && BreakReturnOffset() != 0) SetBreakReturn(address);
  StepBeforeRun = false;
  // A break word standing at the PC (hit or not, set again since) would run instead of the
  // program's instruction: the program's word stands there for the step.
  const TBreakPoint* breakpoint = SoftwareBreakAt(address);
  if (breakpoint != nullptr && !PutBreakWord(*breakpoint, false))
    throw EICDMemoryWriteFailed("Could not step off the breakpoint at " + HexText(address, 2));
  LastPC = static_cast<int>(Cmd().CmdSingleStep());
  next_pc_ = LastPC;
  if (breakpoint != nullptr && !PutBreakWord(*breakpoint, true))
    throw EICDMemoryWriteFailed("Could not set the breakpoint at " + HexText(address, 2) + " again");
  return LastPC;
}

int TDebugCapable::TakeHalt(uint32_t reported, bool on_break) {
  // In software break mode a halt of the target's own is a break word's.
  StepBeforeRun = on_break && BreakMode == 1;
  LastPC = static_cast<int>(reported) - (StepBeforeRun ? BreakReturnOffset() : 0);
  next_pc_ = LastPC;
  return LastPC;
}

memdata TDebugCapable::ReadSavedWByte() { return Cmd().CmdDebugReadRAM(IcdStyle.U16(devrec::kIcdW), 1); }

void TDebugCapable::ReadRAM(uint16_t address, uint16_t count, uint8_t* buffer) {
  std::memset(buffer, 0, count);
  const int first = address;
  const int end = first + count;
  TOptimizeAliases groups;
  for (int a = first; a < end; ++a) {
    int read_address = 0;
    if (Aliases.FindReadAddress(a, read_address)) groups.AddGroup(read_address, 1);
  }
  if (groups.GroupCount() > 0) {
    const int n = Cmd().CmdGetMaxPacketSize();
    const int max_size = n == 0 ? 64 : n - (n % 4) - 4;
    groups.Optimize(5, max_size, [this](int a) { return Aliases.IsBlackout(a); });
    for (const TMemoryGroup& group : groups.Groups) {
      const memdata block = Cmd().CmdDebugReadRAM(group.Start, group.Count);
      for (size_t j = 0; j < block.Data.size(); ++j) {
        const int read_address = group.Start + static_cast<int>(j);
        int requested = 0;
        for (int next = Aliases.FindNext(read_address, requested, 0); next != -1;
             next = Aliases.FindNext(read_address, requested, next)) {
          if (requested >= first && requested < end) buffer[requested - first] = block.Data[j];
        }
      }
    }
  }
  for (int a = first; a < end; ++a) {
    if (Aliases.IsBlackout(a)) {
      buffer[a - first] = 0;
    } else if (Aliases.IsUsePCL(a)) {
      buffer[a - first] = static_cast<uint8_t>(LastPC);
    }
  }
}

void TDebugCapable::WriteRAM(const memdata& block) {
  SendInPieces(block, [this](const memdata& piece) { Cmd().CmdDebugWriteRAM(piece); });
}

void TDebugCapable::ValidRAM(uint16_t start, uint16_t count, uint8_t* flags) {
  for (int i = 0; i < count; ++i) {
    const int a = start + i;
    int read_address = 0;
    const bool readable = !Aliases.IsBlackout(a) && (Aliases.IsUsePCL(a) || Aliases.FindReadAddress(a, read_address));
    flags[i] = readable && RamExists(a) ? 1 : 0;
  }
}

bool TDebugCapable::RamAddressMapped(int address) {
  int read_address = 0;
  return address >= 0 && address <= 0xFFFF &&
         (Aliases.FindReadAddress(address, read_address) || Aliases.IsBlackout(address) || Aliases.IsUsePCL(address));
}

bool TDebugCapable::RamExists(int address) {
  if (!RamAddressMapped(address)) return false;
  // A debugger record maps a whole register area for every part of its memory size: the part's
  // own register map leaves out the registers it lacks.
  if (const std::string part = GetPartName(); part != gaps_part_) {
    gaps_part_ = part;
    register_gaps_ = RegisterGapsOf(part);
  }
  if (InRegisterGap(register_gaps_, address)) return false;
  // A PIC18 style serves parts of every RAM size, whose banks the device record lists (0 = the
  // bank is there).
  if (Family() != kFamilyPic18 || !DeviceRecordLoaded) return true;
  constexpr int kBankSize = 0x100;
  constexpr int kSfrBank = 15;
  const int bank = address / kBankSize;
  if (bank < kSfrBank) return DeviceRecord.U8(devrec::kRamBanks + bank) == 0;
  // Bank 15: the special function registers above the access bank's last RAM location; below
  // them RAM only on a part with all the banks under it.
  const int first_sfr = kSfrBank * kBankSize + DeviceRecord.U8(devrec::kLastAccessLoc) + 1;
  return address >= first_sfr || DeviceRecord.U8(devrec::kRamBanks + kSfrBank - 1) == 0;
}

memdata TDebugCapable::ReadDataEEPROMDebug(uint16_t address, uint16_t count) {
  memdata result{address, {}, 0};
  for (int at = 0; at < count; at += static_cast<int>(kDebugPiece)) {
    const int n = std::min<int>(kDebugPiece, count - at);
    const memdata piece = Cmd().CmdDebugReadDataEEPROM(address + at, n);
    result.Data.insert(result.Data.end(), piece.Data.begin(), piece.Data.end());
  }
  return result;
}

void TDebugCapable::WriteDataEEPROMDebug(const memdata& block) {
  SendInPieces(block, [this](const memdata& piece) { Cmd().CmdDebugWriteDataEEPROM(piece); });
}

std::vector<uint32_t> TDebugCapable::ReadReturnStack() {
  // The unit reports the count, then three bytes per return address (low byte first).
  constexpr int kEntryBytes = 3;
  constexpr int kPiece = 48;
  const memdata count = Cmd().CmdDebugReadStack(0, 1);
  if (count.Data.empty()) throw EICDMemoryReadFailed("The ICD did not return the request amount of data");
  const int bytes = count.Data[0] * kEntryBytes;
  Bytes entries;
  for (int at = 0; at < bytes; at += kPiece) {
    const memdata piece = Cmd().CmdDebugReadStack(1 + at, std::min(kPiece, bytes - at));
    entries.insert(entries.end(), piece.Data.begin(), piece.Data.end());
  }
  if (static_cast<int>(entries.size()) < bytes)
    throw EICDMemoryReadFailed("The ICD did not return the request amount of data");
  std::vector<uint32_t> stack;
  for (int at = 0; at < bytes; at += kEntryBytes)
    stack.push_back(entries[at] | entries[at + 1] << 8 | static_cast<uint32_t>(entries[at + 2]) << 16);
  if (StepBeforeRun && BreakReturnOffset() != 0 && !stack.empty()) stack.pop_back();
  return stack;
}

bool TDebugCapable::HandleIncoming(TAVPacket& packet) {
  TPacketLink& link = Cmd().Link();
  TAVPacket incoming;
  uint8_t first = 0;
  if (!link.WaitPacketOrStream(incoming, first, 0)) return false;
  if (first != kUserStream) {
    packet = std::move(incoming);
    return true;
  }
  TakeStreamMessage(incoming);
  if (ByteAt(incoming.Data, 0) != 1 || AnswerInputRequest()) return false;
  packet = std::move(incoming);
  return true;
}

bool TDebugCapable::AnswerInputRequest() {
  // The target asks for a character: wait for the host's input while the run goes on.
  TPacketLink& link = Cmd().Link();
  TCommHolder& holder = link.Holder();
  while (Running) {
    while (Running && UserStream.Count() == 0) holder.Delay(1);
    if (!Running) break;
    try {
      link.SendRawByte(UserStream.Pop());
      InputRequested = false;
      return true;
    } catch (const EBSStructEmpty&) {
      holder.Delay(200);
    }
  }
  return false;
}

void TDebugCapable::TakeStreamMessage(const TAVPacket& message) {
  const uint8_t kind = ByteAt(message.Data, 0);
  switch (kind) {
    // The program waits for a character until it gets one, through halts and runs: the request
    // stands until a run answers it (the unit asks once).
    case 1: InputRequested = true; break;
    case 2:
      StackSnapshot.Push(ByteAt(message.Data, 2));
      StackSnapshot.Limit(kMaxStackSnapshot);
      break;
    case 3: StackSnapshot.Pop(); break;
    default: UserStream.Push(kind); break;
  }
}

void TDebugCapable::RequireLink() {
  // A link device that closed itself (a USB unit that could not be reopened) answers nothing
  // more: waiting for the halt would never end.
  const TIcdTransport* device = Cmd().Link().Holder().CommDevice;
  if (device == nullptr || !device->IsOpen()) throw EICDException("The connection to the ICD was lost");
}

bool TDebugCapable::RunUntilHalt(int& pc, uint8_t user_stream_mode, uint32_t no_breakpoint) {
  TIcdCommands& cmd = Cmd();
  TPacketLink& link = cmd.Link();
  TCommHolder& holder = link.Holder();
  try {
    const uint32_t breakpoint = Breakpoints.Count() > 0 && BreakMode != 1
                                    ? static_cast<uint32_t>(Breakpoints.Items(0).Address)
                                    : no_breakpoint;
    Running = true;
    // The program goes on with its own instruction at the PC, not a break word standing there.
    if (StepBeforeRun || SoftwareBreakAt(next_pc_) != nullptr) {
      SingleStep();
      // That instruction led onto another breakpoint (a call into a function that has one on its
      // first instruction): the program has reached it, and halts there as a run would.
      if (Breakpoints.Find(next_pc_) != nullptr) {
        pc = LastPC;
        Running = false;
        return true;
      }
      // The host stopped the run while the step went (its idle routine runs during the step's
      // commands): the target stays where the step left it.
      if (!Running) {
        pc = LastPC;
        return false;
      }
    }
    cmd.CmdContinue(breakpoint, user_stream_mode != 0);
    if (user_stream_mode == 0 && breakpoint == no_breakpoint) {
      TAVPacket status;
      link.ExpectReply(kStatusReply, 1000, status);
    }
    // Poll until the target reports a halt, reports that it still runs, or the host stops it.
    do {
      holder.CallIdle();
      RequireLink();
      // A request for input that an earlier run left unanswered: the program still waits for it.
      if (user_stream_mode != 0 && InputRequested && !AnswerInputRequest()) break;
      TAVPacket packet;
      uint32_t reported = 0;
      if (HandleIncoming(packet) && StatusPc(packet, reported)) {
        if (reported == kStillRunning) break;
        pc = TakeHalt(reported, true);
        return true;
      }
    } while (Running);
    for (;;) {
      if (!Running) return StopRun(pc, user_stream_mode);
      RequireLink();
      TAVPacket packet;
      HandleIncoming(packet);
      const uint32_t reported = cmd.CmdCheckDebugger();
      if (reported != kStillRunning) {
        pc = TakeHalt(reported, true);
        Running = false;
        return true;
      }
      holder.Delay(100);
    }
  } catch (...) {
    // A failure of the link (its own exceptions too) ends the run.
    Running = false;
    throw;
  }
}

bool TDebugCapable::TakeArrivedHaltReport(uint32_t& reported) {
  TIcdTransport& device = Cmd().Link().Holder().Device();
  bool halted = false;
  while (device.HasData()) {
    TAVPacket packet;
    uint32_t pc = 0;
    if (HandleIncoming(packet) && StatusPc(packet, pc) && pc != kStillRunning) {
      reported = pc;
      halted = true;
    }
  }
  return halted;
}

bool TDebugCapable::StandsInBreak(uint32_t reported) {
  // A break that halts on its breakpoint's own address leaves the target as a stop there would:
  // on the breakpoint, its instruction not run.
  const int offset = BreakReturnOffset();
  if (BreakMode != 1 || offset == 0) return Breakpoints.Find(static_cast<int>(reported)) != nullptr;
  // A break that enters the executive like a call leaves the target where a stop cannot: one
  // instruction past a software breakpoint with that address pushed. (A stop that meets the
  // program there by a jump finds another return address on top of the stack.)
  if (SoftwareBreakAt(static_cast<int>(reported) - offset) == nullptr) return false;
  constexpr int kEntryBytes = 3;
  const memdata count = Cmd().CmdDebugReadStack(0, 1);
  if (count.Data.empty() || count.Data[0] == 0) return false;
  const memdata top = Cmd().CmdDebugReadStack(1 + (count.Data[0] - 1) * kEntryBytes, kEntryBytes);
  if (top.Data.size() < kEntryBytes) return false;
  return (top.Data[0] | top.Data[1] << 8 | static_cast<uint32_t>(top.Data[2]) << 16) == reported;
}

bool TDebugCapable::StopRun(int& pc, uint8_t user_stream_mode) {
  TIcdCommands& cmd = Cmd();
  TPacketLink& link = cmd.Link();
  TCommHolder& holder = link.Holder();
  TIcdTransport& device = holder.Device();
  // The target may have halted on a breakpoint by itself while the host asked it to stop: the
  // unit's report of that halt has arrived, or is on its way while the stop request goes out, and
  // the unit, its target halted, answers no stop. Taken for a stop (or thrown away with the rest),
  // it left the target in the break as if stopped one instruction on, and the next run went on
  // past the breakpoint's own instruction, or the stop's status never came.
  // What the target sent before the stop and has already arrived is its output: the host gets it
  // before the rest is thrown away.
  uint32_t reported = 0;
  if (TakeArrivedHaltReport(reported)) {
    pc = TakeHalt(reported, true);
    return true;
  }
  device.PurgeRx();
  holder.LogHost({0x02});
  device.WriteString({0x02});
  holder.Delay(100);
  if (user_stream_mode != 0) {
    // What the target sent before it stopped may still be on its way ahead of the halt's status
    // (the stop's, or the report of a break that came first): the host gets it as it got the
    // rest of the run.
    TAVPacket status;
    link.ExpectReplyAfterStream(kStatusReply, 1000, status,
                                [this](const TAVPacket& message) { TakeStreamMessage(message); });
  } else if (TakeArrivedHaltReport(reported)) {
    // A run without the stream gets no status for a stop: this one is a break's.
    pc = TakeHalt(reported, true);
    return true;
  }
  reported = cmd.CmdHaltTarget();
  const bool on_break = StandsInBreak(reported);
  pc = TakeHalt(reported, on_break);
  return on_break;
}

double TDebugCapable::MeasureClock() {
  TIcdCommands& cmd = Cmd();
  TCommHolder& holder = cmd.Link().Holder();
  if (holder.StartedFromBootloader || holder.IsKorvo) return ClockFromCount40(cmd.CmdGetTargetSpeed());
  const memdata revision = cmd.CmdReadICDData(0, 1);
  if (revision.Data.empty()) throw EICDException("Internal Error");
  return ClockFromCount(revision.Data[0], cmd.CmdGetTargetSpeed());
}

}  // namespace jx::dbg
