/*
 * Parses a layout file into a label size and marks, each a shape plus a CLabelTemplate for its
 * content, and fills them per job. The constructor reads line by line through ReadLine and stops
 * at the first wrong line, keeping its message in problem_, so Fill refuses every job with it.
 * Document and Picture both Fill first, then hand the result to DrawLabelPdf or DrawLabelPng.
 */
#include "label/LabelLayout.h"

#include <algorithm>
#include <charconv>

namespace label {
namespace {

// What a statement draws, and the numbers it takes before its content.
struct Statement {
  std::string_view Word;
  MarkKind Kind;
  // How many numbers come before the content: X, Y and one size for text, qr and datamatrix; X, Y,
  // WIDTH and HEIGHT for code128.
  int Numbers;
  const char* Form;
};

constexpr Statement kStatements[] = {
    {"text", MarkKind::Text, 3, "text X Y HEIGHT CONTENT"},
    {"code128", MarkKind::Code128, 4, "code128 X Y WIDTH HEIGHT CONTENT"},
    {"qr", MarkKind::Qr, 3, "qr X Y SIZE CONTENT"},
    {"datamatrix", MarkKind::DataMatrix, 3, "datamatrix X Y SIZE CONTENT"},
};

constexpr std::string_view kSpace = " \t\r";

// The next word of `rest`, which moves past it and the blanks after it.
std::string_view NextWord(std::string_view& rest) {
  // find_first_of gives npos when no blank follows; the min clamps it so the whole rest is the
  // word.
  const auto end = std::min(rest.find_first_of(kSpace), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  rest.remove_prefix(std::min(rest.find_first_not_of(kSpace), rest.size()));
  return word;
}

// Reads `count` millimetres, none negative; false when one is missing or not a number.
bool ReadNumbers(std::string_view& rest, int count, double* numbers) {
  for (int i = 0; i < count; ++i) {
    const std::string_view word = NextWord(rest);
    const char* end = word.data() + word.size();
    // from_chars ignores the locale, so only a point separates decimals; an empty word, trailing
    // characters such as "5mm" or a negative value fail.
    const auto [stop, error] = std::from_chars(word.data(), end, numbers[i]);
    if (word.empty() || error != std::errc() || stop != end || numbers[i] < 0) return false;
  }
  return true;
}

}  // namespace

CLabelLayout::CLabelLayout(std::string_view text) {
  int number = 0;
  // Running up to start == size reads the text after the last newline as a line too; a file ending
  // in a newline gives a final empty line, which ReadLine skips.
  for (size_t start = 0; start <= text.size(); ++number) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (std::string why = ReadLine(line); !why.empty()) {
      problem_ = "the label layout's line " + std::to_string(number + 1) + " \"" + std::string(line) + "\": " + why;
      return;
    }
  }
  if (width_ == 0) problem_ = "the label layout has no size line (size WIDTH HEIGHT)";
}

std::string CLabelLayout::ReadLine(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(kSpace), line.size()));
  // On an all-blank line the first trim has already emptied it, so find_last_not_of's npos + 1
  // wraps to 0 and nothing more is removed.
  line.remove_suffix(line.size() - std::min(line.find_last_not_of(kSpace) + 1, line.size()));
  if (line.empty() || line.front() == '#') return {};
  const std::string_view word = NextWord(line);
  if (word == "size") {
    double size[2];
    if (width_ != 0) return "the size is given twice";
    // A zero size is refused because width_ == 0 is how the parser tells that no size line has
    // been read yet.
    if (!ReadNumbers(line, 2, size) || !line.empty() || size[0] == 0 || size[1] == 0) {
      return "must read size WIDTH HEIGHT, in millimetres above 0";
    }
    width_ = size[0];
    height_ = size[1];
    return {};
  }
  const auto statement = std::find_if(std::begin(kStatements), std::end(kStatements),
                                      [word](const Statement& s) { return s.Word == word; });
  if (statement == std::end(kStatements)) return "unknown statement; use size, text, code128, qr or datamatrix";
  if (width_ == 0) return "comes before the size line";
  double numbers[4] = {};
  // An empty rest after the numbers means the line has no CONTENT, which every statement needs.
  if (!ReadNumbers(line, statement->Numbers, numbers) || line.empty()) {
    return std::string("must read ") + statement->Form + ", in millimetres";
  }
  // Width and Height both start as the one size, giving qr and datamatrix a square box and text
  // its letter height; code128 then takes its fourth number as height.
  LabelMark shape{statement->Kind, numbers[0], numbers[1], numbers[2], numbers[2], {}};
  if (statement->Kind == MarkKind::Code128) shape.Height = numbers[3];
  // Text's width is unknown until drawn, so only its left edge is checked; on a 50 x 30 label, qr
  // 40 5 15 reaches 55 and fails, text 40 5 4 passes.
  if (shape.Height == 0 || shape.X + (shape.Kind == MarkKind::Text ? 0 : shape.Width) > width_ ||
      shape.Y + shape.Height > height_) {
    return "does not fit on the label";
  }
  // The content is read as a template under the drawn-text rule; a wrong field there becomes this
  // line's problem.
  CLabelTemplate content(line, ValueRule::DrawnText);
  if (!content.Problem().empty()) return content.Problem();
  marks_.push_back({shape, std::move(content)});
  return {};
}

bool CLabelLayout::Fill(const record::JobRow& job, FilledLayout& filled, std::string& problem) const {
  if (!problem_.empty()) {
    problem = problem_;
    return false;
  }
  filled = {width_, height_, {}};
  for (const Mark& mark : marks_) {
    // The first field the job cannot fill fails the whole label, so no label is drawn with a hole;
    // the filled text comes back in the Zpl member.
    FilledLabel text = mark.Content.Fill(job);
    if (!text) {
      problem = std::move(text.Problem);
      return false;
    }
    filled.Marks.push_back(mark.Shape);
    filled.Marks.back().Text = std::move(text.Zpl);
  }
  return true;
}

FilledDocument CLabelLayout::Document(const record::JobRow& job) const {
  FilledLayout filled;
  std::string problem;
  // A failure keeps the format a success would have had, with no bytes.
  if (!Fill(job, filled, problem)) return {{DocumentFormat::Pdf, {}}, std::move(problem)};
  return DrawLabelPdf(filled);
}

std::optional<FilledDocument> CLabelLayout::Picture(const record::JobRow& job, int dpi) const {
  FilledLayout filled;
  std::string problem;
  if (!Fill(job, filled, problem)) return FilledDocument{{DocumentFormat::Png, {}}, std::move(problem)};
  return DrawLabelPng(filled, dpi);
}

}  // namespace label
