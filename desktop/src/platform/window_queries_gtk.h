// The granted window queries answered from a live GTK window (main thread only).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework_ops.h"

typedef struct _GtkWindow GtkWindow;

namespace velmora::platform {

// `labels` lists every open window's label, for the window list query.
std::unique_ptr<HostQueries> make_gtk_host_queries(GtkWindow* window, std::string engine_version,
                                                   std::shared_ptr<const std::vector<std::string>> labels);

}  // namespace velmora::platform
