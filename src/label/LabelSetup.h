#pragma once

#include <chrono>
#include <string>
#include <string_view>

// How a station prints the label of each unit that passed: config.ini's [Label] section,
// set by the engineer and never written back. No state; any thread.
namespace label {

// The kinds of printer a Printer= URI can name.
enum class PrinterKind {
  Zpl,   // zpl://HOST:PORT: a label printer taking ZPL over a raw TCP port
  Cups,  // cups://QUEUE: a print queue of the CUPS server, taking PDF
};

struct PrinterAddress {
  PrinterKind Kind = PrinterKind::Zpl;
  std::string Host;  // zpl: a host name or address; cups: the queue
  int Port = 0;      // zpl only
};

// [Label] as written in config.ini.
struct LabelKeys {
  std::string Printer;  // Printer=
  std::string
      Template;  // Template=: a ZPL file, or a layout file for a queue; a relative name counts from the station folder
  std::string Copies;   // Copies=: 1 or more; 1 when empty
  std::string Enabled;  // Enabled=: labels print only when it is 1
};

// What the station prints with. On is false when labels are off, or when a key is wrong:
// then Problem says which and why (English, naming the key and its text).
struct LabelSetup {
  bool On = false;
  std::string Problem;
  PrinterAddress Printer;
  std::string TemplatePath;  // absolute or as given when the station folder is empty
  int Copies = 1;
};

// The highest Copies= accepted: a typo must not feed a roll of labels for one unit.
constexpr int kMaxCopies = 20;

// Reads the keys; `stationFolder` (with its trailing "/") anchors a relative Template=.
// Enabled= other than 1 gives labels off without a problem; with Enabled=1 a Printer= that
// is neither a zpl:// URI with a port from 1 to 65535 nor a cups:// URI with a queue's name,
// an empty Template= or a Copies= that is not a number from 1 to kMaxCopies turns labels off
// with the problem. The template file is not read here (see LoadLabelForm).
[[nodiscard]] LabelSetup ReadLabelSetup(const LabelKeys& keys, std::string_view stationFolder);

// Parses a Printer= URI; false with `problem` set when it names no printer this program can use.
[[nodiscard]] bool ParsePrinterUri(std::string_view uri, PrinterAddress& address, std::string& problem);
// The printer's URI as Printer= names it: zpl://HOST:PORT or cups://QUEUE.
[[nodiscard]] std::string PrinterUri(const PrinterAddress& address);

}  // namespace label
