#pragma once

#include <ostream>
#include <string>
#include <vector>

// quendrix-record: lists, finds, counts and exports the production record, opened read-only,
// and shows or sets the line's identity pool of a shared record: "pool set" is the one
// command that changes the record. `args` are the command line without the program name.
// Returns the exit status: 0 done, 1 the record or the export file could not be used, or the
// record refused the range (the reason on `err`), 2 the command line is wrong (with the usage
// on `err`).
int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
