/*
 * Hands work to the default main context; a caller that already owns that context has the work run
 * before dispatch() returns.
 */
#include "platform/main_thread.h"

#include <glib.h>

namespace velmora::platform {

void dispatch(std::function<void()> work) {
  auto* queued = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora::platform
