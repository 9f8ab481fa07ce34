#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bus/BusModel.h"

// The bus state as text: one "key values..." line each, a block per device.
//
//   devsim-bus 1
//   next-id 3
//   next-seq 7
//   latency boot 2000
//   device 1
//   state attached
//   mode loader
//   seq 4
//   return-at 0
//   after-reset msc 1500
//   fault read corrupt 1
//   record 1 51303031323300
//   end
//
// Parsing is strict: anything unexpected makes the whole text unusable rather than
// guessing, so a damaged state is reported instead of silently changing devices.
namespace devsim {

std::string FormatBusState(const BusState& bus);
std::optional<BusState> ParseBusState(std::string_view text);

std::string ToHex(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> FromHex(std::string_view hex);

}  // namespace devsim
