// The print preview's logic without a toolkit: the zoom list and its factors, the placing of one
// or two page panels in the scroll area, the zoom tool's clicks, and page navigation with the
// buttons it enables.
#pragma once

#include <string>
#include <vector>

#include "ide/print/jxp_paginate.h"

namespace jx::ide {

enum ZoomItem : int { kZoomFitToPage = 0, kZoomFitToWidth = 1, kZoomCustom = 2 };
// "Fit To Page", "Fit To Width", "Custom", "25%" ... "400%".
const std::vector<std::string>& ZoomItems();
// The factor of a fixed item ("25%" gives 0.25); 0 for the first three.
double ZoomItemFactor(int item);

// Where the page panels go inside the scroll area's container.
struct PreviewPlacement {
  int panel_width = 0, panel_height = 0;
  int container_width = 0, container_height = 0;
  int first_x = 0, first_y = 0;
  int second_x = 0;
  bool second_visible = false;
};

// The zoom tool's factor limits.
inline constexpr double kMinZoom = 0.1;
inline constexpr double kMaxZoom = 10.0;

class PreviewModel {
 public:
  PreviewModel(int page_count, PageGeometry page, int screen_dpi);

  // --- zoom and layout ---
  int ZoomIndex() const { return zoom_index_; }
  void SelectZoom(int item) { zoom_index_ = item; }
  double Factor() const { return factor_; }
  bool TwoPages() const { return two_pages_; }
  // "&2" (true) and "&1" (false).
  void SetTwoPages(bool two) { two_pages_ = two; }
  bool FitToPageDown() const { return zoom_index_ == kZoomFitToPage; }
  bool FitToWidthDown() const { return zoom_index_ == kZoomFitToWidth; }
  // The layout for a scroll area whose client is CLIENT_W x CLIENT_H pixels: sets the factor
  // from the zoom list and returns the panels' places.
  PreviewPlacement Layout(int client_w, int client_h);
  // The zoom tool: a left click zooms in by 1.5, a right click out; the list shows "Custom".
  void ZoomClick(bool zoom_in);
  // "68%".
  std::string ZoomLabel() const;

  // --- pages ---
  int PageCount() const { return page_count_; }
  int Current() const { return current_; }
  void GoTo(int index);
  void Next() { GoTo(current_ + 1); }
  void Prev() { GoTo(current_ - 1); }
  void First() { GoTo(0); }
  void Last() { GoTo(page_count_ - 1); }
  // "Page 2 of 5" ("Page 1 of 0" for no pages).
  std::string PageLabel() const;
  bool NextEnabled() const { return current_ + 1 < page_count_; }
  bool PrevEnabled() const { return current_ > 0; }
  bool GoPageEnabled() const { return page_count_ > 1; }
  // The page the second panel shows (-1: none).
  int SecondPage() const { return two_pages_ && current_ + 1 < page_count_ ? current_ + 1 : -1; }

  // --- tools ---
  bool Grid() const { return grid_; }
  void SetGrid(bool on) { grid_ = on; }
  bool HandTool() const { return hand_; }
  void SetHandTool(bool hand) { hand_ = hand; }

 private:
  int page_count_;
  PageGeometry page_;
  int screen_dpi_;
  int current_ = 0;
  int zoom_index_ = kZoomFitToPage;
  double factor_ = 1.0;
  bool two_pages_ = false;
  bool grid_ = false;
  bool hand_ = false;
};

// The scroll position that keeps the clicked point (X in the old panel) in the middle after a
// zoom changed the panel's width from OLD_W to NEW_W (likewise vertically).
int ZoomScrollPosition(int new_size, int old_size, int click, int view_size);

// The whole-inch grid lines of a page: x (or y) of each line in page pixels.
std::vector<int> GridLines(int page_size, int resolution);

}  // namespace jx::ide
