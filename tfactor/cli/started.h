// tfactor started from Explorer (its console window its own, closing when it ends): a double
// click shows the usage and how to run it from a command prompt; a records file dropped on it
// runs with the locations file beside it; every such start waits for Enter at the end.
#pragma once

#include <string>
#include <vector>

namespace tf {

// What to do for the arguments a start gave.
struct Start {
  std::vector<std::string> argv;  // the arguments to run with; empty: nothing to run
  std::string before, after;      // texts to print before the run, and after it when it went well
  bool wait = false;              // wait for Enter at the end (the window is the program's own)
};

// The start for these arguments (argv[0] the program), with owned telling whether the
// console is the program's own. Without it the arguments run as they are.
Start started(const std::vector<std::string>& argv, bool owned);

// Prints "Press Enter to close this window." and waits for a line on standard input (or its
// end).
void waitenter();

}  // namespace tf
