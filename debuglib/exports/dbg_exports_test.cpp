// The staged libtavicdv.so as a host sees it: exactly the exports of the interface, and every
// export's frame before a connection, through the real boundary.
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/dirs/jx_dirs.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/api/jx_dbg_api.h"

namespace {

// The path is built from JX_STAGE_DIR, so the tests load the staged file at run time and take
// nothing from a library linked into the test program.
std::string Library() { return std::string(JX_STAGE_DIR) + "/debuggers/tavicdv/libtavicdv.so"; }

// The names of the export table, checked by hand against the interface, and the idle-callback
// registration of the hosts.
const std::set<std::string> kExports = {
    "DBG_NAME", "DBG_DLL_VERSION", "DBG_GET_OPTIONS", "DBG_LOCK", "DBG_SET_WARNING_CALLBACK", "DBG_SET_DIRECTORY",
    "DBG_IS_PORT_AVALIBLE", "DBG_ESTABLISH_COMMUNICATION", "DBG_DISCONNECT", "DBG_ICD_RESET", "DBG_GET_TARGET_NAME",
    "DBG_FORCE_CHIP", "DBG_GET_DEVICE_ID", "DBG_GET_SUPPORTED_TARGETS", "DBG_READ_REVISION", "DBG_TEST_TARGET",
    "DBG_RESET", "DBG_HALT", "DBG_RUN", "DBG_MCLR_VDD", "DBG_GO1", "DBG_GO", "DBG_STEP", "DBG_STOP", "DBG_SET_BREAK",
    "DBG_CLEAR_BREAK", "DBG_SET_BREAK_MODE", "DBG_SET_PROGRAMMING_VOLTAGE", "DBG_SET_TARGET_OUTPUT",
    "DBG_SEND_TARGET_INPUT", "DBG_GET_CLOCK_SPEED", "DBG_READ_RAM", "DBG_WRITE_RAM", "DBG_VALID_RAM", "DBG_READ_ROM",
    "DBG_WRITE_ROM", "DBG_READ_EEPROM", "DBG_WRITE_EEPROM", "DBG_READ_STACK", "DBG_READ_HSTACK", "DBG_WRITE_HSTACK",
    "DBG_MODIFY_ROM", "DBG_MODIFY_EEPROM", "DBG_READ_CONFIGURATION", "DBG_DOWNLOAD_TO_TARGET",
    "DBG_DOWNLOAD_TO_TARGET1", "DBG_VERIFY_HEX_FILE", "DBG_GET_VERIFICATION_RESULTS", "DBG_VERIFY_BLANK",
    "DBG_ERASE_CHIP", "DBG_UPLOAD_FROM_TARGET", "DBG_CALC_CHECKSUM", "DBG_SET_ERASE_MODE", "DBG_SET_BURN_MODE",
    "DBG_UPDATE_FIRMWARE", "DBG_START_BOOTLOADER", "DBG_TEST_ICD", "DBG_TEST_ICD1", "DBG_TEST_PRODUCTION",
    "DBG_WRITE_REVISION", "DBG_READ_VDD", "DBG_CALIBRATE_TARGET", "DBG_TEST_COMM", "DBG_KORVO_SET_TARGET",
    "DBG_KORVO_DEACTIVATE", "DBG_KORVO_BUTTON_PRESSED", "DBG_KORVO_SET_STATUS", "DBG_KORVO_PRODUCTION",
    "DBG_KORVO_BUTTON_CONTROL", "DBG_KORVO_PRODUCTION_TEST", "DBG_LAUNCH_CONFIGURATION", "DBG_SEND_LL_COMMAND",
    "DBG_STARTLOG", "DBG_FINISHLOG", "DBG_Get_Device_info", "DBG_ICDV_CHECK", "DBG_KORVO_CHECK",
    "DBG_SET_IDLE_CALLBACK"};

std::string SerialLibrary() { return std::string(JX_STAGE_DIR) + "/debuggers/tavicd/libtavicd.so"; }

// The functions LIBRARY exports, as nm lists them.
std::set<std::string> ExportedFunctions(const std::string& library) {
  // The output of nm goes to a file in a new temporary directory and is read back line by line
  // below.
  const std::string listing = jx::test::MakeTempDir("jx_tavicdv_nm") + "/nm.txt";
  jx::ProcessOptions options;
  options.stdout_file = listing;
  const jx::ProcessResult r = jx::RunProcess({"nm", "-D", "--defined-only", library}, options);
  // These are EXPECT checks because the ASSERT macros of GoogleTest need a function that returns
  // void. If nm fails to start, the loop finds nothing to read and the empty set makes the
  // caller's comparison fail as well.
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 0);
  std::ifstream in(listing);
  std::set<std::string> functions;
  std::string line;
  while (std::getline(in, line)) {
    // nm prints address, kind and name, so "0000000000001139 T DBG_NAME" fills all three strings.
    // A line with fewer than three fields leaves the name empty and is skipped.
    std::istringstream fields(line);
    std::string address, kind, name;
    fields >> address >> kind >> name;
    if (name.empty()) continue;
    // Only code is exported; sanitizer builds add their own data symbols.
    EXPECT_TRUE(kind == "T" || kind == "B" || kind == "D" || kind == "V" || kind == "W" || kind == "i" ||
                kind == "R" || kind == "A" || kind == "U")
        << line;
    // T marks a global symbol in the code section. Weak functions, such as inline or template code
    // that several objects emit, are listed as W and so do not count as exports here.
    if (kind == "T") functions.insert(name);
  }
  return functions;
}

TEST(TavicdvExports, DynamicSymbolsAreExactlyTheExports) {
  // A std::set drops duplicates silently, so a name entered twice in the table would only show as
  // a smaller count. An interface change has to adjust this number together with the table.
  ASSERT_EQ(kExports.size(), 78u);
  // Comparing whole sets fails in both directions: on an interface name the library lacks and on a
  // function that leaks out of it.
  EXPECT_EQ(ExportedFunctions(Library()), kExports);
}

TEST(TavicdExports, TheSerialBuildExportsTheSameNamesButTheUsbList) {
  // The list is derived from the same table, so a new export has to appear in both libraries
  // unless it is erased here too. With one name removed, 77 of the 78 remain.
  std::set<std::string> expected = kExports;
  expected.erase("DBG_Get_Device_info");
  EXPECT_EQ(ExportedFunctions(SerialLibrary()), expected);
}

TEST(DebuggerLibraries, BothLoadByNameFromTheDebuggersFolder) {
  jx::InstallDirs dirs(std::string(JX_STAGE_DIR) + "/jxw");
  std::vector<std::string> list;
  dirs.GetDebuggerDllList(list);
  std::map<std::string, std::string> names;
  for (const std::string& path : list) {
    // Both libraries export the same names. RTLD_LOCAL keeps the symbols of one out of the lookup
    // of libraries loaded later, and dlsym on the handle picks that library's own DBG_NAME.
    // RTLD_NOW resolves functions at load, so an unresolved one fails here and not at its first
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto name = reinterpret_cast<PFN_DBG_NAME>(dlsym(handle, "DBG_NAME"));
    ASSERT_NE(name, nullptr) << path;
    DbgShortString text{};
    name(&text);
    // The key starts at "/debuggers/", which keeps the stage directory out of the expected values.
    // The string is built from len and not from a terminating zero, and it copies the characters,
    // so it stays valid after dlclose.
    names[path.substr(path.find("/debuggers/"))] = std::string(text.text, text.len);
    dlclose(handle);
  }
  const std::map<std::string, std::string> expected = {{"/debuggers/tavicd/libtavicd.so", "ICD-KLINK"},
                                                       {"/debuggers/tavicdv/libtavicdv.so", "ICD-VLINK"}};
  // The maps are sorted by path, so the order in which the folder was listed does not matter. A
  // third library in the list would fail the comparison.
  EXPECT_EQ(names, expected);
}

// Opens the library before each test and closes it afterwards, so a test reaches the exports only
// by name through dlsym, as a host does.
class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(Library().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT in SetUp, when the handle is still null.
    if (handle_) dlclose(handle_);
  }
  // Looks an export up and casts it to Fn. Nothing checks the cast, so Fn has to be the function
  // type that the interface declares for that very name.
  template <typename Fn>
  Fn Bind(const char* name) {
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }
  void* handle_ = nullptr;
};

std::string Text(const DbgShortString& s) { return std::string(s.text, s.len); }

TEST_F(Loaded, GatedExportsFailBeforeAConnection) {
  auto lock = Bind<PFN_DBG_LOCK>("DBG_LOCK");
  for (const char* name : {"DBG_ICD_RESET", "DBG_RESET", "DBG_HALT", "DBG_RUN", "DBG_MCLR_VDD", "DBG_STOP",
                           "DBG_START_BOOTLOADER", "DBG_TEST_ICD", "DBG_KORVO_PRODUCTION",
                           "DBG_KORVO_PRODUCTION_TEST"}) {
    DbgShortString err{};
    EXPECT_FALSE(Bind<PFN_DBG_ERR_ONLY>(name)(&err, 255)) << name;
    EXPECT_EQ(Text(err), "No communication has been established") << name;
    // The lock is read after each refused call, so a state left behind by one export is reported
    // with that export's name.
    EXPECT_FALSE(lock()) << name;
  }
  DbgShortString name{}, err{};
  EXPECT_FALSE(Bind<PFN_DBG_GET_TARGET_NAME>("DBG_GET_TARGET_NAME")(&name, 255, 0, &err, 255));
  EXPECT_EQ(Text(err), "No communication has been established");
  uint8_t buffer[4] = {};
  // The last argument limits the error text. With 10, "No communication has been established" is
  // cut to its first ten characters, "No communi", and len has to say 10 too.
  EXPECT_FALSE(Bind<PFN_DBG_READ_RAM>("DBG_READ_RAM")(0, 4, buffer, &err, 10));
  EXPECT_EQ(Text(err), "No communi");
  EXPECT_EQ(err.len, 10);
  // Without a link there is nothing to disconnect: true at once.
  EXPECT_TRUE(Bind<PFN_DBG_ERR_ONLY>("DBG_DISCONNECT")(&err, 255));
  // The second call shows that disconnecting can be repeated and does not depend on what the first
  // one left.
  EXPECT_TRUE(Bind<PFN_DBG_ERR_ONLY>("DBG_DISCONNECT")(&err, 255));
  // The kind gate alone: no unit has answered yet.
  EXPECT_FALSE(Bind<PFN_DBG_ADDRESS>("DBG_SET_BREAK")(0x100, &err, 255));
  // The text differs from the one above, which shows that this export refuses because of the unit
  // kind and not because of the missing connection.
  EXPECT_EQ(Text(err), "Current ICD type does not support this operation");
  EXPECT_FALSE(Bind<PFN_DBG_SET_TARGET_OUTPUT>("DBG_SET_TARGET_OUTPUT")(nullptr));
  // The count goes in as the number of slots offered. The refused call has to leave it at 4, and a
  // null count has to give false as well.
  int32_t count = 4;
  DbgShortString slots[4] = {};
  EXPECT_FALSE(Bind<PFN_DBG_GET_OPTIONS>("DBG_GET_OPTIONS")(slots, &count));
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(Bind<PFN_DBG_GET_OPTIONS>("DBG_GET_OPTIONS")(slots, nullptr));
  EXPECT_FALSE(lock());
}

TEST_F(Loaded, NameVersionAndNullArguments) {
  DbgShortString text{};
  Bind<PFN_DBG_NAME>("DBG_NAME")(&text);
  EXPECT_EQ(Text(text), "ICD-VLINK");
  Bind<PFN_DBG_DLL_VERSION>("DBG_DLL_VERSION")(&text);
  EXPECT_EQ(Text(text), "0.01");
  // There is no result to check here; the test is that the call returns when it has nowhere to
  // write the name.
  Bind<PFN_DBG_NAME>("DBG_NAME")(nullptr);
  EXPECT_TRUE(Bind<PFN_DBG_SET_DIRECTORY>("DBG_SET_DIRECTORY")(nullptr));
  // The call fails as it does without a connection, but now there is no buffer for the reason, so
  // only the false result can tell the host.
  EXPECT_FALSE(Bind<PFN_DBG_ERR_ONLY>("DBG_RESET")(nullptr, 255));
  EXPECT_FALSE(Bind<PFN_DBG_IS_PORT_AVALIBLE>("DBG_IS_PORT_AVALIBLE")(-1));
  EXPECT_FALSE(Bind<PFN_DBG_Get_Device_info>("DBG_Get_Device_info")(nullptr, nullptr));
  DbgShortString err{};
  // No log was started in this test, and finishing one still has to report success.
  EXPECT_TRUE(Bind<PFN_DBG_ERR_ONLY>("DBG_FINISHLOG")(&err, 255));
}

}  // namespace
