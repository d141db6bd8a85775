/*
 * Turns a zoom choice and a client size into the sizes and positions of one or two page panels,
 * with no widgets involved. Layout stores the factor it worked out, ZoomClick scales that stored
 * factor, and ZoomLabel shows it as a percentage. Page indexes count from 0 inside and from 1 in
 * the label.
 */
#include "ide/print/jxp_preview_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jx::ide {

namespace {

// The smallest factor a fit may give, so a tiny window never makes an empty or negative page.
constexpr double kMinFit = 0.01;

}  // namespace

const std::vector<std::string>& ZoomItems() {
  static const std::vector<std::string> kItems = {"Fit To Page", "Fit To Width", "Custom", "25%",
                                                   "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"};
  return kItems;
}

double ZoomItemFactor(int item) {
  // Runs parallel to kItems in ZoomItems: a new zoom item needs an entry at the same place here
  // and a higher bound in the range check below.
  static const double kFactors[] = {0, 0, 0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
  return item >= 0 && item < 12 ? kFactors[item] : 0;
}

PreviewModel::PreviewModel(int page_count, PageGeometry page, int screen_dpi)
    : page_count_(std::max(0, page_count)), page_(page), screen_dpi_(screen_dpi > 0 ? screen_dpi : 96) {
  // Layout divides by both resolutions and by the page size in inches, so none of the four may
  // stay at zero or below.
  if (page_.res_x <= 0) page_.res_x = 96;
  if (page_.res_y <= 0) page_.res_y = 96;
  if (page_.width <= 0) page_.width = 1;
  if (page_.height <= 0) page_.height = 1;
}

PreviewPlacement PreviewModel::Layout(int client_w, int client_h) {
  if (zoom_index_ < 0 || zoom_index_ >= static_cast<int>(ZoomItems().size())) zoom_index_ = kZoomFitToPage;
  double inch_h = static_cast<double>(page_.height) / page_.res_y;
  double inch_w = static_cast<double>(page_.width) / page_.res_x;
  // The 20 pixels are a 10 pixel margin on either side. A 1056 pixel page at 96 per inch is 11
  // inches high; in a client 724 high on a 96 dpi screen the factor is 704 / 96 / 11, about 0.67.
  // Custom takes no branch and keeps the stored factor.
  if (zoom_index_ == kZoomFitToPage)
    factor_ = std::max(kMinFit, (client_h - 20.0) / screen_dpi_ / inch_h);
  else if (zoom_index_ == kZoomFitToWidth)
    factor_ = std::max(kMinFit, (client_w - 20.0) / screen_dpi_ / inch_w);
  else if (zoom_index_ != kZoomCustom)
    factor_ = ZoomItemFactor(zoom_index_);
  if (zoom_index_ != kZoomFitToPage) two_pages_ = false;

  PreviewPlacement p;
  p.panel_height = static_cast<int>(screen_dpi_ * factor_ * page_.height / page_.res_y);
  p.panel_width = static_cast<int>(screen_dpi_ * factor_ * page_.width / page_.res_x);
  p.second_visible = two_pages_;
  p.container_height = std::max(p.panel_height + 20, client_h - 1);
  int total = p.panel_width + 20 + (two_pages_ ? p.panel_width + 20 : 0);
  p.container_width = std::max(total, client_w - 1);
  p.first_y = p.panel_height + 20 < p.container_height ? p.container_height / 2 - p.panel_height / 2 : 10;
  // TOTAL includes the outer margins, so 20 comes off before centring: a panel 500 wide in a
  // container of 1000 starts at 250.
  p.first_x = total < p.container_width ? p.container_width / 2 - (total - 20) / 2 : 10;
  p.second_x = p.first_x + p.panel_width + 20;
  return p;
}

void PreviewModel::ZoomClick(bool zoom_in) {
  factor_ = std::clamp(zoom_in ? factor_ * 1.5 : factor_ / 1.5, kMinZoom, kMaxZoom);
  // Under Custom the next Layout leaves the new factor alone.
  zoom_index_ = kZoomCustom;
}

std::string PreviewModel::ZoomLabel() const {
  long v = std::lround(factor_ * 100);
  std::string digits = std::to_string(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1000 becomes "1,000%".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + "%";
}

void PreviewModel::GoTo(int index) {
  if (page_count_ == 0) return;
  current_ = std::clamp(index, 0, page_count_ - 1);
}

std::string PreviewModel::PageLabel() const {
  return "Page " + std::to_string(current_ + 1) + " of " + std::to_string(page_count_);
}

int ZoomScrollPosition(int new_size, int old_size, int click, int view_size) {
  if (old_size <= 0) return 0;
  // The product is taken in 64 bits so it can't overflow an int. A click at 100 in a panel grown
  // from 400 to 600 moves to 150; with a view of 200 the position is 50.
  return static_cast<int>(static_cast<long long>(new_size) * click / old_size) - view_size / 2;
}

std::vector<int> GridLines(int page_size, int resolution) {
  std::vector<int> out;
  if (resolution <= 0) return out;
  // 816 pixels at 96 per inch give eight lines, 96 to 768; the part inch left over gets none.
  for (int i = 1; i <= page_size / resolution; ++i) out.push_back(i * resolution);
  return out;
}

}  // namespace jx::ide
