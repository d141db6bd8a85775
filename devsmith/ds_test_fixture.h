// Test fixture of the Devsmith logic tests: a private copy of the staged device database, a UI
// service that answers without a display, a fixed clock, and checks that a save changed exactly
// the bytes it should.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "devsmith/ds_context.h"
#include "devsmith/ds_dates.h"
#include "devsmith/ds_scripted_ui.h"
#include "devicedb/jx_devdb.h"

namespace jx::devsmith::test {

// The forms as a test answers them: each call is recorded and returns the name it was given
// (or the queued answer).
class RecordingForms : public DevsmithForms {
 public:
  std::string EditDevice(const std::string& name) override { return Answer("device " + name, name); }
  std::string EditIcdStyle(const std::string& name) override { return Answer("style " + name, name); }
  std::string EditMemoryDevice(const std::string& name) override { return Answer("memory " + name, name); }
  void ShowSelectionTool() override { calls.push_back("selection"); }

  std::vector<std::string> calls;
  std::vector<std::string> answers;

 private:
  std::string Answer(const std::string& call, const std::string& name) {
    calls.push_back(call);
    if (answers.empty()) return name;
    std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

class DevsmithFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = jx::test::MakeTempDir("devsmith");
    path_ = dir_ + "/devices.dat";
    const auto staged = ReadFileBytes(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
    ASSERT_TRUE(staged) << "the staged database is missing";
    ASSERT_TRUE(WriteFileAtomic(path_, *staged));
    db_.SetDeviceFileName(path_);
    original_ = *staged;
  }

  std::string Bytes() const { return ReadFileBytes(path_).value_or(""); }

  // Block number of the record NAME in the file DATA, -1 when absent.
  static int BlockOf(const std::string& data, const std::string& name) {
    for (size_t b = 0; (b + 1) * 1024 <= data.size(); ++b) {
      const size_t at = b * 1024 + 512;
      const size_t len = static_cast<uint8_t>(data[at]);
      if (len == name.size() && data.compare(at + 1, len, name) == 0) return static_cast<int>(b);
    }
    return -1;
  }

  // The record offsets (0-2047) at which record NAME differs between BEFORE and the file now,
  // after checking that every other block is byte-identical.
  std::set<int> ChangedOffsets(const std::string& name, const std::string& before) {
    const std::string after = Bytes();
    EXPECT_EQ(after.size(), before.size());
    const int b = BlockOf(before, name);
    EXPECT_GE(b, 0) << name;
    std::set<int> changed;
    if (b < 0 || after.size() != before.size()) return changed;
    const bool two = before[b * 1024 + 1023] != 0;
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      const int block = static_cast<int>(i / 1024);
      if (block == b || (two && block == b + 1))
        changed.insert(static_cast<int>(i - static_cast<size_t>(b) * 1024));
      else
        ADD_FAILURE() << "block " << block << " changed at byte " << i % 1024 << " while saving " << name;
    }
    return changed;
  }

  static std::set<int> Range(int from, int count) {
    std::set<int> s;
    for (int i = 0; i < count; ++i) s.insert(from + i);
    return s;
  }
  static std::set<int> Join(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
  }

  std::string dir_, path_, original_;
  DeviceDb db_;
  ScriptedDevsmithUi ui_;
  double now_ = DateTimeFromCivil(2024, 12, 14, 9, 5);
  DevsmithContext ctx_{db_, ui_, [this] { return now_; }};
  RecordingForms forms_;
};

}  // namespace jx::devsmith::test
