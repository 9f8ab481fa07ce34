#pragma once

#include <ostream>
#include <string>
#include <vector>

// quendrix-record: lists, finds, counts, exports and backs up the production record, opened
// read-only, puts a backup of a record file back (restore), and shows or sets the line's
// identity pool of a shared record, sets a line's server up with a role for each kind of
// user (setup), and prints a passed unit's label again (label): restore, label, "pool set"
// and setup are the commands that change a record. `args` are the command line without the
// program name.
// Returns the exit status: 0 done, 1 the record or the export file could not be used, the
// record refused the range, or the label could not be reprinted (the reason on `err`), 2 the command line is wrong
// (with the usage on `err`). "check" and "audit --verify" differ: 0 the record (its audit trail) is whole, 1 it is
// damaged or tampered with (the problems on `out`), 2 the command line is wrong or the record could not be opened or
// checked.
int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
