/*
 * Writes text pieces into a bounded caller buffer, or records them for a later replay through the
 * same interface.
 */
#include "watch/tw_sink.h"

namespace jx::watch {

void OutputSink::SetOutput(char* buffer, size_t capacity, bool new_line_after_item,
                           unsigned wrap_width) {
  buffer_ = capacity > 0 ? buffer : nullptr;
  limit_ = buffer_ ? capacity - 1 : 0;
  new_line_after_item_ = new_line_after_item;
  wrap_width_ = wrap_width;
  written_ = 0;
  column_ = 0;
  overflowed_ = false;
  if (buffer_) buffer_[0] = 0;
}

void OutputSink::Store(char c) {
  // With capacity 4 the limit is 3, so a fourth character is dropped and sets the flag.
  if (!buffer_ || written_ >= limit_) {
    overflowed_ = true;
    return;
  }
  buffer_[written_++] = c;
  buffer_[written_] = 0;
}

void OutputSink::AppendText(std::string_view text) {
  if (text == kLineBreak) {
    column_ = 0;
    for (char c : text) Store(c);
    return;
  }
  // Pieces are not split: at width 80 and column 75, a piece of 6 goes to the next line. The
  // recursive call ends in the branch above.
  if (wrap_width_ != 0 && column_ + text.size() > wrap_width_) AppendText(kLineBreak);
  for (char c : text) {
    Store(c);
    ++column_;
  }
}

void OutputSink::EndItem() {
  if (new_line_after_item_) AppendText(kLineBreak);
}

void PieceRecorder::AppendText(std::string_view text) {
  // Tested before adding, so the piece that crosses the budget is kept whole: budget 10, 8 held, 5
  // more gives 13.
  if (Full()) return;
  pieces_.push_back({false, std::string(text)});
  size_ += text.size();
}

void PieceRecorder::EndItem() {
  if (Full()) return;
  pieces_.push_back({true, {}});
}

void PieceRecorder::ReplayInto(TextOut& out) const {
  for (const Piece& p : pieces_) {
    if (p.end_item) {
      out.EndItem();
    } else {
      out.AppendText(p.text);
    }
  }
}

}  // namespace jx::watch
