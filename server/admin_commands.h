#pragma once

// The operator's commands of kvt-server: they open the database (a new one gets the demo
// data, as when serving), change it and end.

#include "command_line.h"

#include <cstdio>

namespace kvt::server {

// Runs the command of the command line (not Command::Serve), printing its result to `out`
// and failures to `err`. Returns the exit code: 0 done, 1 failed.
int runAdminCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);

} // namespace kvt::server
