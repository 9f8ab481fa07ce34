#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// quendrix-access: lists the engineers of the engineer file, adds one, gives one a new
// password or removes one, and checks whether a station would trust the file. `args` are the
// command line without the program name; `defaultFile` is the file without --file. Passwords
// come twice from the terminal, echo off, or once (a line) from `in` with --password-stdin.
// Nothing it prints holds a password or a hash.
// Returns the exit status: 0 done, 1 the file could not be read, changed or written, or the
// name or password was refused (the reason on `err`), 2 the command line is wrong (with the
// usage on `err`). "check": 0 a station trusts the file and an engineer can unlock, 1 not (why
// on `out`).
int RunAccessCommand(const std::vector<std::string>& args, const std::string& defaultFile, std::istream& in,
                     std::ostream& out, std::ostream& err);
