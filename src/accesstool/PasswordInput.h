#pragma once

#include <optional>
#include <string>

// Asks for a password on the controlling terminal (/dev/tty) with echo off, whatever standard
// input and output are; echo comes back before it returns. Nothing when there is no terminal
// or the answer ends before a newline. Main thread only (it changes the terminal's mode).
[[nodiscard]] std::optional<std::string> AskPassword(const std::string& prompt);
