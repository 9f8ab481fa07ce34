#pragma once

#include <cstdint>

// A disk that fills up on demand, for the production record's SQLite files: a VFS that
// wraps SQLite's "unix" VFS and, while armed, makes every write, truncation and sync
// fail with SQLITE_FULL, as a full disk does. Everything else (reads, locks, the WAL's
// shared memory) goes to the real file untouched.
//
// Those calls are numbered in the order they happen, from 0, across every connection of
// the process; a failure window names the numbers that fail, so a seeded test arms it at
// the same moments on every run without any timing. Any thread.
class CFailingVfs {
 public:
  // Registers the shim as SQLite's default VFS, once per process, so that every
  // connection opened from now on (the record's too) goes through it. False when SQLite
  // refuses it.
  [[nodiscard]] static bool Install();

  // The calls numbered from `first` up to, not including, `end` fail; FailFrom fails every
  // call from `first` on until Disarm.
  static void FailBetween(uint64_t first, uint64_t end);
  static void FailFrom(uint64_t first);
  static void Disarm();

  // The number the next write, truncation or sync gets.
  static uint64_t Calls();
  // How many calls failed since Install.
  static uint64_t Failures();
};
