#pragma once

namespace tessaly::ui {

// Makes assistive technology read the track-length slider's value as the
// duration text the control shows ("10m"), not as a number of seconds.
// Installed once; later calls do nothing.
void installTrackLengthAccessibility();

} // namespace tessaly::ui
