// For the tests of the Win32 backend: what a test does while a menu or dialog is open
// runs on a thread of its own (Win32WindowInput.cpp); a call that only the program's
// thread may make (a message to one of its windows) goes through here.
#pragma once

#include <functional>

namespace WindowInput {

// Runs f on the program's thread and returns once it has run.
void RunOnProgramThread(std::function<void()> f);

}  // namespace WindowInput
