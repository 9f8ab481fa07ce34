#pragma once

#include <optional>
#include <string>
#include <string_view>

// Replaces the engineer file at `path` with `text` so that a station trusts it: a new file in
// the same folder (created, mode 0755, when the folder is missing; its parent must exist) is
// given to root and to the group quendrix when that group exists (root's group otherwise),
// made mode 0640, written, flushed to disk and renamed over `path`. Nothing, or what went wrong
// naming the file; a failure leaves the old file as it was and no new file behind. Needs root.
// Not for two writers of one file at the same time.
[[nodiscard]] std::optional<std::string> WriteEngineerFile(const std::string& path, std::string_view text);
