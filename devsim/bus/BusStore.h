#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bus/BusModel.h"

// The bus folder: the state file "bus.txt" and the lock file "lock". Every access
// takes an exclusive flock on "lock", so the library's threads and any devsim command
// take turns; a state is saved to a temporary file, flushed and renamed over the old
// one, so a crash leaves either the old or the new state, never a torn one.
namespace devsim {

class CBusStore {
 public:
  // Folder ends with "/".
  explicit CBusStore(std::string folder);

  // $DEVSIM_BUS_DIR when set, else besideDir + "devsim-bus/".
  static std::string FolderFor(const std::string& besideDir);

  const std::string& Folder() const { return folder_; }

  // Creates the folder when needed and checks that the state can be read.
  bool Prepare(std::string* error = nullptr) const;

  // Runs `change` on the current state under the lock, once due device returns are
  // applied, and saves the state when it differs afterwards. False when the folder,
  // the lock or the state cannot be used (`change` then does not run) or the save fails.
  bool Transact(const std::function<void(BusState&)>& change, std::string* error = nullptr) const;

  // Replaces whatever state the folder holds, a damaged one too, creating the folder
  // when needed.
  bool Replace(const BusState& bus, std::string* error = nullptr) const;

  // Wall-clock milliseconds: device return times must mean the same in every process.
  static int64_t NowMs();

 private:
  std::string folder_;
};

// Brings back every restarting device whose time has come.
void ApplyDueReturns(BusState& bus, int64_t nowMs);

}  // namespace devsim
