#pragma once
// Output for debugging: the parent's console, or a new one under a debugger.

namespace tolka::runner {

// Attaches to the parent's console; failing that, opens a console of its own when a debugger is
// present and points standard output and error at it. True when a console was opened, so the
// engine's output streams are to be resynchronised.
bool attachConsole();

}  // namespace tolka::runner
