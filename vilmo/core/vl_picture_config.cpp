/*
 * Moves the picture settings between the target state and the dialog's editable values. Begin has
 * to run before the others, because it takes the snapshot that Cancel writes back, even after
 * Apply has already changed the state.
 */
#include "vilmo/core/vl_picture_config.h"

#include <filesystem>

namespace jx::vilmo {

void PictureConfig::Begin() {
  values = {state_.BackgroundPicture, state_.TargetMessageVisible, state_.TargetMessageX, state_.TargetMessageY,
            state_.TargetMessageText};
  remembered_ = values;
}

void PictureConfig::Store(const PictureSettings& settings) {
  state_.SetBackgroundPicture(settings.picture);
  state_.SetTargetMessageVisible(settings.visible);
  state_.SetTargetMessagePos(settings.x, settings.y);
  state_.SetTargetMessageText(settings.text);
}

bool PictureConfig::Apply() {
  // With an error_code a failed lookup counts as no file instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(values.picture, ec)) {
    messages_.Box(values.picture + " is not a valid file", "ICD Interface Program");
    return false;
  }
  Store(values);
  return true;
}

void PictureConfig::Cancel() { Store(remembered_); }

}  // namespace jx::vilmo
