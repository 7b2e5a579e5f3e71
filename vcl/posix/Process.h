// The process on a POSIX system: the signals that end a session, and the executable's
// path.
#pragma once

#include <string>

// Makes SIGTERM, SIGHUP and SIGINT write their number into a pipe whose reading end is
// returned (-1 where it cannot be made): the message loop watches it and ends the session
// the normal way. A second signal ends the process at once, as without a handler. A signal
// the program was started with ignored (nohup, a background job of a script) stays ignored.
int InstallEndSignals();
// Empties the pipe once its signal has been taken.
void DrainEndSignals(int fd);
// The executable's path exactly as the system has it, or empty.
std::string ExecutablePath();
