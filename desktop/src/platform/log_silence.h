// The shipped program writes nothing to the console: GLib, GTK and WebKit messages are
// dropped. Fatal start-up messages bypass GLib and still reach the standard error stream.
#pragma once

namespace velmora::platform {

void silence_glib_logging();

}  // namespace velmora::platform
