#include "ide/debugger/jxw_dbg_proxy.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace jx::ide {
namespace {

TEST(DbgProxy, ALibraryWithoutOneExportIsRefusedByName) {
  try {
    TDbgProxy proxy(JXW_DBG_STUB_INCOMPLETE);
    FAIL() << "the library was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string("The file \"") + JXW_DBG_STUB_INCOMPLETE +
                                         "\" doesn't seem to be a valid TAV debugging library. The function "
                                         "DBG_KORVO_DEACTIVATE coudln't be found");
  }
}

TEST(DbgProxy, AMissingFileOrAnEmptyPathIsRefusedWithTheLoadMessage) {
  for (const std::string& path : {std::string("/nonexistent/libtavicd.so"), std::string()}) {
    try {
      TDbgProxy proxy(path);
      FAIL() << "loaded " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Couldn't load the debugging library. The file \"" + path + "\" couldn't be found.");
    }
  }
  try {
    TWatchProxy watch("/nonexistent/libtavwatch.so");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Couldn't load the watch library. The file \"/nonexistent/libtavwatch.so\" couldn't be found.");
  }
  // A debugger library is no watch library.
  try {
    TWatchProxy watch(JXW_DBG_STUB);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string("The file \"") + JXW_DBG_STUB + "\" doesn't seem to be a valid watch library.");
  }
}

// The stub library calls this while its DBG_GO1 runs or its download reports progress.
TDbgProxy* g_proxy = nullptr;
int g_idle_calls = 0;
int g_unload_at = 1;
bool g_unload_answer = true;
void RequestUnloadFromIdle() {
  if (++g_idle_calls == g_unload_at && g_proxy) g_unload_answer = g_proxy->RequestUnload();
}

int StopCalls() {
  void* module = dlopen(JXW_DBG_STUB, RTLD_NOW | RTLD_NOLOAD);
  if (!module) return -1;
  auto calls = reinterpret_cast<int (*)()>(dlsym(module, "STUB_STOP_CALLS"));
  const int n = calls ? calls() : -1;
  dlclose(module);
  return n;
}

TEST(DbgProxy, AnUnloadRequestedDuringARunStopsTheTargetOnceAndEndsTheRun) {
  TDbgProxy proxy(JXW_DBG_STUB);
  g_proxy = &proxy;
  g_idle_calls = 0;
  g_unload_at = 3;
  ASSERT_TRUE(proxy.SetIdleCallback(&RequestUnloadFromIdle));
  const int stops_before = StopCalls();
  int32_t pc = 0;
  uint8_t w = 0;
  bool halted = true;
  std::string err;
  EXPECT_THROW(proxy.Go1(pc, w, halted, 1, err), RequestUnloadError);
  g_proxy = nullptr;
  // Asked while the run was on the stack, the unload had to wait.
  EXPECT_FALSE(g_unload_answer);
  EXPECT_FALSE(proxy.GoInProgress());
  EXPECT_EQ(proxy.ActiveCalls(), 0);
  EXPECT_EQ(StopCalls(), stops_before + 1);
  // Now it may go; a second request stops nothing.
  EXPECT_TRUE(proxy.RequestUnload());
  EXPECT_EQ(StopCalls(), stops_before + 1);
  // Every later call is refused.
  EXPECT_THROW(proxy.Reset(err), RequestUnloadError);
  EXPECT_THROW(proxy.Stop(err), RequestUnloadError);
}

int g_progress_calls = 0;
bool CountProgress(void*, int) {
  ++g_progress_calls;
  return true;
}

TEST(DbgProxy, ADownloadAfterAnUnloadRequestIsCancelledByTheForwarder) {
  TDbgProxy proxy(JXW_DBG_STUB);
  g_proxy = &proxy;
  g_idle_calls = 0;
  g_unload_at = 4;
  g_progress_calls = 0;
  proxy.SetIdleCallback(&RequestUnloadFromIdle);
  proxy.SetDownloadProgress(&CountProgress, nullptr);
  std::string err;
  EXPECT_THROW(proxy.DownloadToTarget("prog.hex", err), RequestUnloadError);
  g_proxy = nullptr;
  // Three progress calls reached the caller; the fourth was answered "cancel" by the forwarder.
  EXPECT_EQ(g_progress_calls, 3);
  EXPECT_EQ(err, "Canceled by the user");
  EXPECT_TRUE(proxy.RequestUnload());
}

TEST(DbgProxy, WithoutARequestCallsPassAndTheDownloadReportsToTheCaller) {
  TDbgProxy proxy(JXW_DBG_STUB);
  proxy.SetIdleCallback(nullptr);
  g_progress_calls = 0;
  proxy.SetDownloadProgress(&CountProgress, nullptr);
  std::string err;
  EXPECT_TRUE(proxy.DownloadToTarget("prog.hex", err));
  EXPECT_EQ(g_progress_calls, 11);
  std::vector<std::string> options;
  EXPECT_TRUE(proxy.GetOptions(options));
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0], "ICD F/W;SR;;TAV 2.15;The firmware");
  EXPECT_EQ(proxy.ActiveCalls(), 0);
  EXPECT_TRUE(proxy.RequestUnload());
}

// The settings file, the configuration program's folder and the device database travel to the
// library as texts of 255 characters at most: a longer name is refused with the reason (cut, it
// named another file, which the library read or wrote), a name of 255 passes.
TEST(DbgProxy, ANameLongerThanTheLibraryTakesIsRefusedNotCut) {
  TDbgProxy proxy(JXW_DBG_STUB);
  proxy.SetIdleCallback(nullptr);
  const std::string fits = "/" + std::string(254, 'n'), longer = fits + "n";
  const std::string says = longer + ": the name has 256 characters; the debugger library takes 255 at most";
  const struct {
    const char* call;
    std::function<bool(const std::string&, std::string&)> run;
  } calls[] = {
      {"EstablishCommunication", [&](const std::string& name, std::string& err) { return proxy.EstablishCommunication(name, err); }},
      {"LaunchConfiguration", [&](const std::string& name, std::string& err) { return proxy.LaunchConfiguration(name, err); }},
      {"SetDirectory", [&](const std::string& name, std::string& err) { return proxy.SetDirectory(name, err); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    std::string err;
    EXPECT_FALSE(c.run(longer, err));
    EXPECT_EQ(err, says);
    err.clear();
    EXPECT_TRUE(c.run(fits, err)) << err;
  }
  EXPECT_TRUE(proxy.RequestUnload());
}

TEST(DbgProxy, TheBindingOrderEndsWithTheIdleRoutine) {
  EXPECT_STREQ(kDbgBoundNameList[0], "DBG_NAME");
  EXPECT_STREQ(kDbgBoundNameList[20], "DBG_GO1");
  EXPECT_STREQ(kDbgBoundNameList[48], "DBG_KORVO_DEACTIVATE");
  EXPECT_STREQ(kDbgBoundNameList[49], "DBG_SET_IDLE_CALLBACK");
  // Both staged libraries offer every name.
  for (const char* lib : {"/debuggers/tavicd/libtavicd.so", "/debuggers/tavicdv/libtavicdv.so"}) {
    const std::string path = std::string(JX_STAGE_DIR) + lib;
    if (!std::filesystem::exists(path)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;  // the USB build needs its driver library
    for (const char* name : kDbgBoundNameList) EXPECT_NE(dlsym(module, name), nullptr) << lib << " " << name;
    dlclose(module);
  }
}

}  // namespace
}  // namespace jx::ide
