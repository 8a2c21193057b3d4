#pragma once
// SIGTERM (a desktop's log-out, a service manager, `kill`) and SIGINT (Ctrl+C
// in the terminal that started the program) as requests to close the main
// window: the window loop ends as at its close button, with the final save.

namespace varnel::platform::gui {

// Installs the handlers. A signal that is ignored at the call stays ignored
// (a shell starts background jobs with SIGINT ignored). The handler only
// notes the signal and wakes the loop; a second one, while the program
// closes, ends it at once as the signal would have.
void close_on_termination_signals();

// Whether such a signal came. Any thread.
bool close_signalled();

}  // namespace varnel::platform::gui
