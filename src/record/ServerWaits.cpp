/*
 * Stores a per-thread flag that starts true and changes only for the thread that sets it.
 */
#include "record/ServerWaits.h"

namespace record {
namespace {

thread_local bool tWaitsForServers = true;

}  // namespace

void LetThisThreadWaitForServers(bool wait) { tWaitsForServers = wait; }

bool ThisThreadWaitsForServers() { return tWaitsForServers; }

}  // namespace record
