/*
 * Picks, for a box shown to nobody, the button that declines, or OK where that is the only one.
 */
#include "common/ui/jx_ui_requests.h"

namespace jx {

BoxAnswer UnattendedAnswer(BoxStyle style) {
  switch (style) {
    case BoxStyle::kOk: return BoxAnswer::kOk;
    case BoxStyle::kOkCancel:
    case BoxStyle::kYesNoCancel:
    case BoxStyle::kRetryCancel: return BoxAnswer::kCancel;
    case BoxStyle::kYesNo: return BoxAnswer::kNo;
  }
  return BoxAnswer::kOther;
}

}  // namespace jx
