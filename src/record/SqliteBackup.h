#pragma once

#include <cstdint>
#include <string>

// Backing up a station's record file and putting a backup back. A record is the file and,
// while a station has it open or after one died, its -wal and -shm: a copy of the .db alone
// may miss jobs or be torn, so both go through SQLite's online backup, which reads the
// record as a consistent whole under SQLite's own locking.
namespace record::sqlitebackup {

struct Copied {
  int64_t Jobs = 0;  // in the backup made, or in the record restored
  std::string Kept;  // Restore: where the record as it was is kept; empty when it had nothing
};

// Copies the record file `record` into the new file `copy`, safe while a station writes the
// record: it is read as the reading tool reads it, without the station's lock, and nothing
// is made beside it. The copy is made as a temporary file beside `copy` and takes its name
// only once complete, in rollback-journal mode (one file is the whole backup), passing
// SQLite's quick check and holding a production record. Never replaces a file: an existing
// `copy` is refused. False with the reason in `error`, nothing left behind. Any thread.
[[nodiscard]] bool Backup(const std::string& record, const std::string& copy, Copied& copied, std::string& error);

// Puts the backup `backup` back as the record file `record` (which need not exist). Refused,
// the record untouched, when the backup is missing, empty, not a production record, damaged
// or from a newer program, or when a station holds the record (the lock a station takes,
// tried without waiting; held meanwhile so none starts). The record as it was is first
// backed up beside it as "<record>.before-restore-<UTC time>", damage and all. The backup is
// then copied into the record file itself, which keeps its owner and mode (in a sticky
// folder no one could replace another's file), and the record is opened as a station opens
// it, which brings a backup from an older program up to date. Any thread.
[[nodiscard]] bool Restore(const std::string& backup, const std::string& record, Copied& restored, std::string& error);

}  // namespace record::sqlitebackup
