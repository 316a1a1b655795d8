// command_dispatcher: the program's four IPC commands.
//
// Called on the main thread for every page call that is not a framework operation. Names
// are compared exactly; an unknown name is not taken (false) and the webview layer rejects
// the call with "Command <name> not found". agent_status is answered at once; send_http,
// update_check and update_install start a task on the shared runtime and return at once.
#pragma once

#include "platform/invocation.h"

namespace velmora {

bool command_dispatcher(platform::Invocation& call);

}  // namespace velmora
