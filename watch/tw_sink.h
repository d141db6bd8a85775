// The output sink: every text the watch library hands back goes through one sink into the
// caller's buffer, with an optional line break after each item, optional wrapping at a column,
// and a flag that records that something did not fit.
//
// A PieceRecorder collects the same calls first, so a result whose formatting fails half-way
// (a target read error) can be dropped and replaced by the error text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jx::watch {

inline constexpr std::string_view kLineBreak = "\r\n";

// What the formatter writes to: the sink itself or a recorder.
class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void AppendText(std::string_view text) = 0;
  virtual void EndItem() = 0;
  // True once so much text was written that more cannot show (long arrays stop early).
  virtual bool Full() const { return false; }
};

class OutputSink : public TextOut {
 public:
  // BUFFER holds CAPACITY bytes (text and its terminating zero); a null buffer or capacity 0
  // takes nothing at all.
  void SetOutput(char* buffer, size_t capacity, bool new_line_after_item, unsigned wrap_width);
  void AppendText(std::string_view text) override;
  void EndItem() override;
  bool Full() const override { return overflowed_; }
  bool Overflowed() const { return overflowed_; }
  size_t Written() const { return written_; }
  size_t Capacity() const { return limit_ + (buffer_ ? 1 : 0); }

 private:
  void Store(char c);

  char* buffer_ = nullptr;
  size_t limit_ = 0;  // characters that fit before the terminating zero
  bool new_line_after_item_ = false;
  unsigned wrap_width_ = 0;
  size_t written_ = 0;
  size_t column_ = 0;
  bool overflowed_ = false;
};

// Records AppendText / EndItem calls to replay them into a sink later.
class PieceRecorder : public TextOut {
 public:
  // Stops taking text (Full) once more than BUDGET characters were recorded.
  explicit PieceRecorder(size_t budget) : budget_(budget) {}
  void AppendText(std::string_view text) override;
  void EndItem() override;
  bool Full() const override { return size_ > budget_; }
  void ReplayInto(TextOut& out) const;

 private:
  struct Piece {
    bool end_item;
    std::string text;
  };
  std::vector<Piece> pieces_;
  size_t budget_;
  size_t size_ = 0;
};

}  // namespace jx::watch
