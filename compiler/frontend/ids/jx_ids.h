// The identifier table: every type, variable, parameter, named constant, function, member,
// array subscript, label and user memory space of one compile, referred to by its 16-bit id.
// Ids 0 to 16 are the predefined value types; the first user entry is 17. A type reference is
// an id with bit 15 meaning "pointer to".
//
// Lookups are indexed by name id (and scope), so a lookup costs the number of entries of that
// name in the scopes asked for, never the size of the table; the newest entry still wins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

inline constexpr uint16_t kNoRef = 0xFFFF;
inline constexpr uint16_t kNameless = 0xFFFF;
inline constexpr uint16_t kFirstUserId = 17;
inline constexpr uint16_t kPtrBit = 0x8000;
inline constexpr uint16_t kMemberScope = 0xFFFF;
inline constexpr uint16_t kBlockScopeBit = 0x4000;
inline constexpr uint16_t kRetiredScopeBit = 0x8000;
inline constexpr uint16_t kMaxIdentifierId = 32767;

// Predefined type codes.
namespace ty {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kBit = 1;
inline constexpr uint16_t kByte = 8;
inline constexpr uint16_t kSByte = 9;
inline constexpr uint16_t kWord = 10;
inline constexpr uint16_t kSWord = 11;
inline constexpr uint16_t kDWord = 12;
inline constexpr uint16_t kSDWord = 13;
inline constexpr uint16_t kFloat = 14;
inline constexpr uint16_t kType15 = 15;
inline constexpr uint16_t kVoid = 16;
}  // namespace ty

enum IdentifierKind : uint8_t {
  kKindNone = 0,
  kKindType = 1,
  kKindVar = 2,
  kKindConst = 3,
  kKindProc = 4,
  kKindElem = 5,
  kKindPara = 6,
  kKindSubs = 7,
  kKindStruct = 8,
  kKindUnion = 9,
  kKindLabel = 10,
  kKindTypemod = 11,
};

// Attribute bit numbers.
namespace at {
inline constexpr int kStatic = 0;
inline constexpr int kExtern = 1;
inline constexpr int kNoProc = 2;
inline constexpr int kPtr = 3;
inline constexpr int kConst = 4;
inline constexpr int kVoid = 5;
inline constexpr int kArray = 6;
inline constexpr int kEnum = 7;
inline constexpr int kInline = 8;
inline constexpr int kSeparate = 9;
inline constexpr int kRefs = 10;
inline constexpr int kRefi = 11;
inline constexpr int kBank1 = 12;
inline constexpr int kIforced = 13;
inline constexpr int kChar = 14;
inline constexpr int kAll = 15;
inline constexpr int kAl = 16;
inline constexpr int kIntp = 17;
inline constexpr int kOpenArray = 18;
inline constexpr int kVol = 19;
inline constexpr int kGate = 20;
inline constexpr int kTypeM = 21;
inline constexpr int kUGate = 22;
inline constexpr int kNoRoom = 23;
}  // namespace at

inline constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }

struct IDENTIFIER_RECORD {
  uint16_t NameId = kNameless;
  uint16_t Scope = 0;
  uint16_t Parent = 0;
  uint16_t TypeId = 0;
  uint16_t Entries = 0;
  uint16_t Location = 0xFFFF;
  uint16_t Bits = 0;
  uint8_t Kind = kKindNone;
  uint32_t Attributes = 0;

  bool Has(int bit) const { return (Attributes & Bit(bit)) != 0; }
};

// Per-entry side data kept beside the records.
struct IdentifierSide {
  uint8_t DeclDepth = 0;
  uint8_t AddrExt = 0;
  uint8_t SpaceIndex = 0;
  uint16_t SortSlot = 0;
  uint8_t SizeHigh = 0;
  SourcePosition DeclPos;
  uint16_t Referenced = 0;
};

struct TypemodRange {
  uint32_t Start = 0;
  uint32_t Length = 0;
  uint32_t Used = 0;
};

inline constexpr int kMaxTypemodRanges = 8;

struct TYPEMOD_RECORD {
  uint16_t Name = 0;
  uint8_t Access = 3;
  uint16_t ReadFunction = 0;
  uint16_t WriteFunction = 0;
  uint8_t RangeCount = 0;
  TypemodRange Ranges[kMaxTypemodRanges];
};

// What the table needs from the rest of the compiler.
class IdsHost {
 public:
  virtual ~IdsHost() = default;
  virtual uint8_t PointerBits() const = 0;  // 8 or 16
  virtual bool LargeProgramMemory() const = 0;  // program addresses beyond 16 bits
  virtual SourcePosition CurrentPosition() const = 0;
  // Appends text to the current line's scratch-listing annotations.
  virtual void AppendListing(const std::string& text) = 0;
  virtual uint16_t NewLabel() = 0;
  virtual std::string NameText(uint16_t name_id) const = 0;
  virtual uint16_t InternName(std::string_view text) = 0;
  virtual void SetErrorDetail(std::string_view text) = 0;
  virtual void SetInternalErrorTag(std::string_view text) = 0;
  // Bytes of a value of a predefined type (library routine parameters).
  virtual uint16_t TypeSizeBytes(uint16_t type) const = 0;
  // Defines an empty function of that name in the function table (imported routines).
  virtual void DefineEmptyFunction(uint16_t name_id) { (void)name_id; }
};

// Frame sizes and the other per-scope sums read by the allocator.
struct ArrayInfo {
  bool isConst = false;
  bool isStruct = false;
  bool isPointer = false;
  bool isFloat = false;
  uint32_t sizeBits = 0;
  uint16_t dimensionCount = 0;
  uint16_t dimensions[5] = {0, 0, 0, 0, 0};
  uint16_t baseType = 0;
};

// What the constant-table range text reads of the placed program (the function table and the
// ROM image).
class ConstTableView {
 public:
  virtual ~ConstTableView() = default;
  // Program word address of the routine named NAME; 0 or 0xFFFF when it has none.
  virtual uint32_t RoutineAddress(std::string_view name) const = 0;
  virtual bool IsDataWord(uint32_t word_address) const = 0;
  virtual uint32_t ProgramWords() const = 0;
  // Element INDEX (a byte) of the constant table of variable ID.
  virtual uint16_t ConstTableValue(uint16_t id, uint16_t index) const = 0;
};

class IdsTable {
 public:
  explicit IdsTable(IdsHost* host = nullptr) : host_(host) { ResetIdentifierTables(); }
  void BindHost(IdsHost* host) { host_ = host; }
  IdsHost* Host() const { return host_; }

  // Table maintenance.
  void ResetIdentifierTables();
  void InitIdentifierTable();
  // Appends an entry and returns its id. Past the last id a table keeps, it returns 0 and sets
  // status 36 (internal error, tag "IDS") when a status is given.
  uint16_t DeclareIdentifier(uint16_t nameId, uint8_t kind, uint16_t typeId, uint16_t parent,
                             uint8_t& status, uint32_t bits, uint32_t attributes);
  uint16_t AddIdentifierRecord(const IDENTIFIER_RECORD& record);
  void SetCurrentScope(uint16_t word) { scope_ = word; }
  uint16_t GetCurrentScope() const { return scope_; }
  uint16_t BlockDepth() const { return depth_; }
  void SetBlockDepth(uint16_t depth) { depth_ = depth; }
  void EnterOrLeaveBlock(bool enter, uint16_t& mark);
  void AddForwardTypeReference(uint16_t typeNameId);
  // Discards the entries from FIRST on (a duplicate function-pointer type).
  void TruncateTo(uint16_t last);
  // Moves the newest entry to just behind AFTER, later entries moving up by one; every
  // reference to a moved entry follows it.
  // Entries from FIRST_REFERRER up to AFTER may have a moved entry as their type: theirs is
  // kept in step too (0: none of them does).
  void MoveNewestBehind(uint16_t after, uint16_t first_referrer = 0);

  // Lookups (0 when nothing is found).
  uint16_t LookupIdentifier(uint16_t nameId, bool includeGlobal, uint16_t parent, bool allowParams);
  // The same search without marking the entry found as referenced.
  uint16_t PeekIdentifier(uint16_t nameId, bool includeGlobal, uint16_t parent, bool allowParams) const;
  uint16_t FindGlobalIdentifier(uint16_t nameId) { return LookupIdentifier(nameId, true, 0, true); }
  uint16_t FindInScope(uint16_t nameId, bool orGlobal) const;
  uint16_t FindVariable(uint16_t nameId, uint8_t& status);
  uint16_t FindFunctionByName(uint16_t nameId, uint8_t& status);
  uint16_t GetFunctionParamCount(uint16_t nameId, uint8_t& status);
  uint16_t FindMember(uint16_t typeRef, uint16_t memberNameId, bool arrow, uint8_t& status,
                      uint16_t outerType, bool useOuter);
  bool IsTypeName(uint16_t nameId);
  bool IsTypeOrTagName(uint16_t nameId);
  bool IsTypemodName(uint16_t nameId, bool select);
  // Whether the name, as seen from here, is a user memory space (nothing is marked or selected).
  bool NamesTypemod(uint16_t nameId) const;
  void SetDefaultTypemod(uint16_t nameId);
  uint16_t GetGlobalAttributes(uint16_t nameId, uint32_t& attributes);
  uint32_t GetGlobalSizeBits(uint16_t nameId);

  // Queries on an id.
  uint16_t GetIdentifierNameId(uint16_t id) const;
  uint16_t GetOwnerNameId(uint16_t id) const;
  uint16_t GetIdentifierLocation(uint16_t id, bool& isBit) const;
  uint16_t GetLocationOrZero(uint16_t id) const;
  uint32_t GetIdentifierSizeBits(uint16_t id) const;
  uint32_t GetElementSizeBits(uint16_t id) const;
  uint32_t GetTypeSizeBits(uint16_t typeRef) const;
  uint16_t GetBaseType(uint16_t typeRef) const;
  uint16_t ResolveTypedef(uint16_t typeRef) const;
  uint16_t GetOperandTypeOf(uint16_t id) const;
  uint16_t GetStorageType(uint16_t id) const;
  uint16_t GetValueType(uint16_t typeRef) const;
  uint16_t GetPointerTargetType(uint16_t typeRef) const;
  bool IsStructOrUnionType(uint16_t typeRef) const;
  uint16_t FindFunctionPointerType(uint16_t typeRef) const;
  bool IsArrayType(uint16_t typeRef) const;
  bool IsArrayParameter(uint16_t id) const;
  bool IsBitType(uint16_t typeRef) const;
  bool IsNamedConstant(uint16_t id) const { return Valid(id) && recs_[id].Kind == kKindConst; }
  bool IsConstIdentifier(uint16_t id) const { return Valid(id) && recs_[id].Has(at::kConst); }
  bool IsVolatileIdentifier(uint16_t id) const { return Valid(id) && recs_[id].Has(at::kVol); }
  bool IsFunctionIdentifier(uint16_t id) const { return Valid(id) && recs_[id].Kind == kKindProc; }
  bool IdentifierHasAttribute(int bit, uint16_t typeRef) const;
  void SetIdentifierAttribute(int bit, uint16_t id);
  uint32_t GetTypemodAddress(uint16_t id) const;
  static uint16_t PointerToByteType() { return 32776; }
  uint32_t LocalVariableBytes() const;
  uint32_t ParameterBytes() const;
  // The variables and parameters a function's frame holds, ascending: the entries of its
  // scope (Entries, without the block and retired bits) and the parameters of scope 0 whose
  // parent it is. From the indexes: the cost follows the function, not the program.
  std::vector<uint16_t> FrameEntries(uint16_t function) const;
  void GetArrayInfo(uint16_t typeRef, ArrayInfo& info) const;
  void FormatVariableReference(uint16_t id, uint32_t address, uint32_t bit, std::string& text) const;
  // The parameter number of a parameter without a name of its own (one without a name, or one
  // of a run of parameters with the same name): the parameters of that name before it, from
  // 0. -1 for any other entry. Every output names such a parameter "FUNCTION.P" and this number.
  int32_t NamelessParameterNumber(uint16_t id) const;
  void DescribeConstTable(uint16_t id, const ConstTableView& view, std::string& text) const;

  // Labels.
  void DeclareOrFindLabel(bool define, uint16_t& nameOrLabel, uint16_t& otherId, uint8_t& status);
  bool CheckUndefinedLabels();

  // Named constants and library routines.
  void DefineConstant(uint16_t nameId, uint16_t value, uint8_t& status);
  uint16_t AddFunctionIdentifier(uint16_t nameId, uint8_t resultKind, uint8_t paramCount,
                                 uint16_t paramType);
  uint16_t DeclareImportedFunction(std::string_view name);

  // Parameter entries of a function: its kind 6 entries and the kind 7 entries between them.
  bool IsParameterEntryOf(uint16_t id, uint16_t fn) const {
    return Valid(id) && ((recs_[id].Kind == kKindPara && recs_[id].Parent == fn) ||
                         (recs_[id].Kind == kKindSubs && id > fn + 1));
  }
  uint16_t ParameterEntryCount(uint16_t fn) const { return ParamRun(fn); }
  // Gives an entry another name, keeping the index in step.
  void RenameEntry(uint16_t id, uint16_t nameId);

  // Functions whose address is taken.
  uint16_t TakeFunctionAddress(uint16_t nameId);
  bool FindFunctionForPointer(uint16_t& index, uint16_t pointerType, uint16_t& nameId) const;
  bool FunctionMatchesPointer(uint16_t nameId, uint16_t pointerType);
  // The functions whose address is taken (UGate), in identifier order.
  std::vector<uint16_t> AddressTakenFunctions() const;
  // Function-pointer types, oldest first.
  const std::vector<uint16_t>& FunctionPointerTypes() const { return gates_; }

  // The diagnostic dump.
  void DumpIdentifierTable(std::ostream& out) const;

  // User memory spaces.
  uint16_t TypemodCount() const { return static_cast<uint16_t>(typemods_.size() - 1); }
  TYPEMOD_RECORD& Typemod(uint16_t index) { return typemods_[index]; }
  const TYPEMOD_RECORD& Typemod(uint16_t index) const { return typemods_[index]; }
  uint16_t AppendTypemod(const TYPEMOD_RECORD& record);
  uint8_t CurrentTypemod() const { return current_space_; }
  void SelectTypemod(uint8_t space) { current_space_ = space; }
  uint8_t DefaultTypemod() const { return default_space_; }

  // Direct access for the declaration parser and the allocator.
  uint16_t Count() const { return count_; }
  bool Valid(uint16_t id) const { return id >= kFirstUserId && id <= count_; }
  IDENTIFIER_RECORD& Rec(uint16_t id) { return recs_[id]; }
  const IDENTIFIER_RECORD& Rec(uint16_t id) const { return recs_[id]; }
  IdentifierSide& Side(uint16_t id) { return side_[id]; }
  const IdentifierSide& Side(uint16_t id) const { return side_[id]; }
  void SetSizeBits(uint16_t id, uint32_t bits);
  size_t Capacity() const { return recs_.size(); }
  uint32_t PointerBits() const;
  uint16_t PointerSizeType() const { return PointerBits() == 8 ? ty::kByte : ty::kWord; }
  uint16_t ProgramAddressType() const;
  // The table takes part in the dynamic-memory flag that initialisation clears.
  bool dynamic_memory = false;

 private:
  using Key = uint64_t;
  static Key MakeKey(uint16_t nameId, uint16_t scopeKey, uint16_t parentKey) {
    return (Key{nameId} << 32) | (Key{scopeKey} << 16) | parentKey;
  }
  Key KeyOf(uint16_t id) const;
  // Adds an entry to (or takes it out of) every index it belongs in.
  void Register(uint16_t id);
  void Unregister(uint16_t id);
  bool EntriesMatch(uint16_t fn, uint16_t type, uint16_t pairs) const;
  uint16_t ParamRun(uint16_t fn) const;
  bool Candidate(const IDENTIFIER_RECORD& r, uint16_t parent, bool allowParams) const;
  // The newest candidate of the list whose scope passes TEST, or 0.
  template <typename Test>
  uint16_t NewestIn(Key key, uint16_t parent, bool allowParams, Test test) const;
  void EnsureCapacity();
  uint32_t SizeBits(uint16_t id) const;

  IdsHost* host_ = nullptr;
  std::vector<IDENTIFIER_RECORD> recs_;
  std::vector<IdentifierSide> side_;
  uint16_t count_ = 16;
  uint16_t scope_ = 0;
  uint16_t depth_ = 0;
  // Name index: (name, scope without bit 14, parent for members) -> ids, oldest first. Retired
  // entries leave it, since no lookup can find them.
  std::unordered_map<Key, std::vector<uint16_t>> by_name_;
  // Scope (low 14 bits) -> ids, for the frame sums.
  std::unordered_map<uint16_t, std::vector<uint16_t>> by_scope_;
  // Parent -> its parameter entries, ascending, for the frames of functions of scope 0.
  std::unordered_map<uint16_t, std::vector<uint16_t>> params_by_parent_;
  // Entries in open blocks not yet retired, oldest first.
  std::vector<uint16_t> in_blocks_;
  // Waiting forward references by type name: the waiting entry ids.
  std::unordered_map<uint16_t, std::vector<uint16_t>> forward_;
  std::vector<uint16_t> gates_;     // function-pointer types (the Gate list)
  std::set<uint16_t> ugates_;       // functions whose address is taken
  std::set<uint16_t> open_labels_;  // labels referenced, not yet defined
  std::vector<TYPEMOD_RECORD> typemods_;  // from 1
  uint8_t current_space_ = 0;
  uint8_t default_space_ = 0;
};

// The dump words.
std::string_view KindWord(uint8_t kind);
std::string_view TypeWord(uint16_t code);

// A declaration at file level made from inside a function body (a library routine's variable):
// the scope word and the block depth are 0 while the guard lives, so the entry is a global and
// not a name of the block the body is in.
class FileLevelDeclaration {
 public:
  explicit FileLevelDeclaration(IdsTable& ids)
      : ids_(ids), scope_(ids.GetCurrentScope()), depth_(ids.BlockDepth()) {
    ids.SetCurrentScope(0);
    ids.SetBlockDepth(0);
  }
  ~FileLevelDeclaration() {
    ids_.SetCurrentScope(scope_);
    ids_.SetBlockDepth(depth_);
  }
  FileLevelDeclaration(const FileLevelDeclaration&) = delete;
  FileLevelDeclaration& operator=(const FileLevelDeclaration&) = delete;

 private:
  IdsTable& ids_;
  uint16_t scope_;
  uint16_t depth_;
};

}  // namespace jx::fe
