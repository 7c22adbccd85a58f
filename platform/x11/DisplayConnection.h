#pragma once
// Whether the X display that DISPLAY names answers. A desktop interface started on a display
// that is gone (a closed remote session, a stopped X server) ends the program at once.

namespace Corvelane::Platform {

// Connects to the display and disconnects at once. Any thread; it may wait as long as the
// connection takes.
bool xDisplayAnswers();

}  // namespace Corvelane::Platform
