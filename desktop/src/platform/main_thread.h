// The one way onto the GTK main thread: every answer to the page and every WebKit call made
// on behalf of another thread goes through dispatch().
#pragma once

#include <functional>

namespace velmora::platform {

// Queues the work to run once on the main loop; callable from any thread.
void dispatch(std::function<void()> work);

}  // namespace velmora::platform
