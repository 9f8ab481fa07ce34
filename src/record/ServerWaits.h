#pragma once

namespace record {

// Whether the calling thread may wait for a shared record's server to come back. A thread
// that serves a window must not: there a call on a record whose connection is down fails
// at once, saying that the record is reconnecting, and the record reconnects on a thread of
// its own. Every other thread (a job's, a tool's) reconnects within its call, which then
// may last the connect timeout. Threads may wait unless told otherwise.
// Affects the calling thread only; set it once, as the thread starts.
void LetThisThreadWaitForServers(bool wait);
[[nodiscard]] bool ThisThreadWaitsForServers();

}  // namespace record
