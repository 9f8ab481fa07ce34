/*
 * Reads form files and picks the form for a printer kind: a ZPL printer gets a template loaded by
 * LoadLabelTemplate, any other kind a CLabelLayout parsed from the file's text.
 */
#include "label/LabelForm.h"

#include <fstream>
#include <sstream>

#include "label/LabelLayout.h"
#include "label/LabelTemplate.h"

namespace label {

bool ReadLabelFile(const std::string& path, std::string& text, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  if (!in) {
    problem = "the label template " + path + " cannot be read";
    return false;
  }
  // An empty file sets the stream's failbit: it makes no label either.
  if (!(read << in.rdbuf()) || read.str().empty()) {
    problem = "the label template " + path + " is empty";
    return false;
  }
  text = read.str();
  return true;
}

std::unique_ptr<CLabelForm> LoadLabelForm(PrinterKind kind, const std::string& path) {
  if (kind == PrinterKind::Zpl) return std::make_unique<CLabelTemplate>(LoadLabelTemplate(path));
  std::string text, problem;
  // An unreadable or empty layout file still yields a form, a broken template whose Problem gives
  // the reason.
  if (!ReadLabelFile(path, text, problem)) return std::make_unique<CLabelTemplate>(CLabelTemplate::Broken(problem));
  return std::make_unique<CLabelLayout>(text);
}

}  // namespace label
