#include "label/LabelSetup.h"

#include <algorithm>
#include <charconv>

namespace label {
namespace {

// Only spaces and tabs are trimmed; all-blank text gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text as a decimal number from `low` to `high`.
bool ReadNumber(std::string_view text, int low, int high, int& number) {
  const char* end = text.data() + text.size();
  // The stop check refuses trailing text, so "3x" fails, as do an empty text, a leading sign "+"
  // or blank, and a value too large for int.
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && number >= low && number <= high;
}

bool ParseZplAddress(std::string_view rest, PrinterAddress& address, std::string& problem) {
  // The last colon splits host from port, so a bracketed IPv6 host keeps its own colons:
  // "[fe80::1]:9100" gives host "fe80::1" and port 9100; a colon first means an empty host.
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    problem = "a zpl:// printer needs a host and a port (zpl://HOST:PORT)";
    return false;
  }
  std::string_view host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!ReadNumber(rest.substr(colon + 1), 1, 65535, address.Port)) {
    problem = "the printer's port must be a number from 1 to 65535";
    return false;
  }
  address.Kind = PrinterKind::Zpl;
  address.Host = std::string(host);
  return true;
}

// A queue's name: printable, without the characters a queue's name or URI cannot hold.
bool ParseCupsAddress(std::string_view queue, PrinterAddress& address, std::string& problem) {
  // With char signed or not, bytes from 0x80 fail the test (not above ' ', or not below 0x7f), so
  // the name is plain printable ASCII.
  const bool named = !queue.empty() && queue.size() <= 127 && std::all_of(queue.begin(), queue.end(), [](char c) {
    return c > ' ' && c < 0x7f && c != '/' && c != '#' && c != '?' && c != '\\';
  });
  if (!named) {
    problem = "a cups:// printer needs the name of a print queue (cups://QUEUE)";
    return false;
  }
  address.Kind = PrinterKind::Cups;
  address.Host = std::string(queue);
  return true;
}

}  // namespace

std::string PrinterUri(const PrinterAddress& address) {
  if (address.Kind == PrinterKind::Cups) return "cups://" + address.Host;
  return "zpl://" + address.Host + ":" + std::to_string(address.Port);
}

bool ParsePrinterUri(std::string_view uri, PrinterAddress& address, std::string& problem) {
  constexpr std::string_view kZpl = "zpl://", kCups = "cups://";
  if (uri.starts_with(kZpl)) return ParseZplAddress(uri.substr(kZpl.size()), address, problem);
  if (uri.starts_with(kCups)) return ParseCupsAddress(uri.substr(kCups.size()), address, problem);
  problem = "the printer must be given as zpl://HOST:PORT or cups://QUEUE";
  return false;
}

LabelSetup ReadLabelSetup(const LabelKeys& keys, std::string_view stationFolder) {
  LabelSetup setup;
  // Any Enabled= other than "1" after trimming gives the default setup: off, with no problem.
  if (Trimmed(keys.Enabled) != "1") return setup;
  const std::string_view printer = Trimmed(keys.Printer);
  const std::string_view copies = Trimmed(keys.Copies);
  const std::string_view templateName = Trimmed(keys.Template);
  std::string why;
  if (!ParsePrinterUri(printer, setup.Printer, why)) {
    setup.Problem = "[Label] Printer=" + std::string(printer) + ": " + why;
  } else if (!copies.empty() && !ReadNumber(copies, 1, kMaxCopies, setup.Copies)) {
    setup.Problem =
        "[Label] Copies=" + std::string(copies) + ": must be a number from 1 to " + std::to_string(kMaxCopies);
  } else if (templateName.empty()) {
    setup.Problem = "[Label] Template= names no template file";
  } else {
    // Any name not starting with "/" is appended to the folder as it stands, so the folder needs
    // its trailing "/": "/st/" and "a.zpl" give "/st/a.zpl".
    setup.TemplatePath = templateName.front() == '/' ? std::string(templateName)
                                                     : std::string(stationFolder) + std::string(templateName);
    setup.On = true;
  }
  return setup;
}

}  // namespace label
