// The desktop's scale factor (core/desktop_scale.h): every pixel size of the program's windows passes
// through it, so a high-resolution screen shows them at the size they have on an ordinary one.
#pragma once

#include "widgets/flat_button.h"

namespace app {

/// The one scale factor of the program's pixel sizes. Held by the application state (`state.scale`);
/// start-up sets it once, before any window is built, and everything after only reads it. UI thread only.
class DisplayScale {
 public:
  /// Sets the factor (at least 1); only start-up calls this.
  void set(double factor);

  /// The factor: 1 on an ordinary screen, 2 where Xft.dpi is 192.
  double factor() const { return factor_; }

  /// Returns `pixels` at this scale, rounded to the nearest pixel; exactly `pixels` at scale 1.
  int px(int pixels) const;

 private:
  double factor_ = 1.0;
};

/// Returns a flat button's look with its pixel sizes (least width, label margin, padding) at `scale`.
widgets::FlatButtonSpec scaled_button_spec(const DisplayScale& scale);

}  // namespace app
