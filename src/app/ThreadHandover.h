#pragma once

// Qt hands a posted event from one thread to another under its own locks, which
// ThreadSanitizer cannot see: the Qt libraries are not built with it. The posting thread
// marks an event handed over once it has filled it, and the receiving thread marks it
// taken over before it reads it, so that TSan knows the order Qt guarantees. Outside TSan
// builds both are nothing. Any thread.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void HandOver(const void* object) { __tsan_release(const_cast<void*>(object)); }
inline void TakeOver(const void* object) { __tsan_acquire(const_cast<void*>(object)); }
#else
inline void HandOver(const void*) {}
inline void TakeOver(const void*) {}
#endif
