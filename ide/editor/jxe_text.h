// Read access to an editor's text by line, for the editor's algorithms. Lines and columns are
// 1-based; a line's text has no line end; characters are bytes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace jx::ide {

class TextLines {
 public:
  virtual ~TextLines() = default;
  virtual int LineCount() const = 0;
  // The text of LINE; empty outside the text.
  virtual std::string Line(int line) const = 0;
};

// Lines held in a vector (tests, and texts built in memory).
class VectorLines : public TextLines {
 public:
  explicit VectorLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int LineCount() const override { return static_cast<int>(lines_.size()); }
  std::string Line(int line) const override {
    return line >= 1 && line <= LineCount() ? lines_[static_cast<size_t>(line - 1)] : std::string();
  }
  std::vector<std::string>& Lines() { return lines_; }

 private:
  std::vector<std::string> lines_;
};

struct TextPos {
  int line = 0;
  int col = 0;
  bool operator==(const TextPos&) const = default;
};

}  // namespace jx::ide
