#include "app/controls/XListBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/controls/LinePalette.h"
#include "app/controls/LineRing.h"

namespace {

// A line's text begins this far right of the list's left edge.
constexpr int kTextIndent = 2;
// Tab stops lie every this many widths of "c".
constexpr int kTabStopChars = 8;

int LineHeight(const QFontMetrics& metrics) { return metrics.ascent() + metrics.descent(); }

// Paints a line in its palette colours, or in the selection colours taken when the list
// was made, with tabs expanded at stops measured from the list's left edge.
class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(const QColor& selectionBack, const QColor& selectionText, QObject* parent)
      : QStyledItemDelegate(parent), selectionBack_(selectionBack), selectionText_(selectionText) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {0, LineHeight(option.fontMetrics)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QColor back = selected ? selectionBack_ : ListPaletteColour(index.data(CXListBox::BackIndexRole).toInt());
    const QColor text = selected ? selectionText_ : ListPaletteColour(index.data(CXListBox::TextIndexRole).toInt());
    const QRect row = RowRect(option);

    painter->save();
    painter->fillRect(row, back);
    painter->setPen(text);
    painter->setFont(option.font);
    DrawTabbedText(painter, option.fontMetrics, row, index.data(Qt::DisplayRole).toString());
    painter->restore();

    if (option.state & QStyle::State_HasFocus) DrawFocusRect(painter, option, row, back);
  }

 private:
  // A line spans the whole width of the list, however short its text.
  static QRect RowRect(const QStyleOptionViewItem& option) {
    QRect row = option.rect;
    if (option.widget) row.setRight(std::max(row.right(), option.widget->width() - 1));
    return row;
  }

  static void DrawTabbedText(QPainter* painter, const QFontMetrics& metrics, const QRect& row, const QString& text) {
    const int baseline = row.top() + metrics.ascent();
    int x = kTextIndent;
    bool first = true;
    for (const QString& piece : text.split(QLatin1Char('\t'))) {
      if (!first) x = CXListBox::NextTabStop(x, metrics);
      first = false;
      painter->drawText(row.left() + x, baseline, piece);
      x += metrics.horizontalAdvance(piece);
    }
  }

  static void DrawFocusRect(QPainter* painter, const QStyleOptionViewItem& option, const QRect& row,
                            const QColor& back) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = row;
    focus.backgroundColor = back;
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (style) style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
  }

  QColor selectionBack_;
  QColor selectionText_;
};

// The stored form of a line: the carriage return of each CR LF pair becomes a blank.
QString LineText(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral(" \n")); }

}  // namespace

CXListBox::CXListBox(QWidget* parent) : CXListBox(parent, kCapacity) {}

CXListBox::CXListBox(QWidget* parent, int capacity)
    : QListView(parent), lines_(new CLineRing(capacity, TextIndexRole, BackIndexRole, this)) {
  setModel(lines_);
  setItemDelegate(
      new LineDelegate(palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText), this));
  setUniformItemSizes(true);
  setSelectionMode(SingleSelection);
  setEditTriggers(NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetBackgroundColour(palette().color(QPalette::Base));
}

int CXListBox::AddLine(const QString& text, int textIndex, int backIndex) {
  const bool full = LineCount() >= lines_->Capacity();
  if (full) {
    if (LineCount() < 2) return -1;
    setUpdatesEnabled(false);
    DropOldestLines();
  }
  const int added = lines_->Append(LineText(text), static_cast<uint8_t>(NormalisedPaletteIndex(textIndex)),
                                   static_cast<uint8_t>(NormalisedPaletteIndex(backIndex)));
  if (full) setUpdatesEnabled(true);

  ScrollToNewestLineSoon();
  clearSelection();
  return added;
}

// Scrolling lays out every row of the view, so a burst of lines scrolls once, when the
// window next handles its events, rather than once per line.
void CXListBox::ScrollToNewestLineSoon() {
  if (scrollPending_) return;
  scrollPending_ = true;
  QMetaObject::invokeMethod(this, &CXListBox::ScrollToNewestLine, Qt::QueuedConnection);
}

// The newest line becomes the topmost one as far as the list scrolls, which leaves the
// view at the end of the list.
void CXListBox::ScrollToNewestLine() {
  scrollPending_ = false;
  if (LineCount() > 0) scrollTo(lines_->index(LineCount() - 1, 0), PositionAtTop);
}

// Makes room in a full list: twenty lines go, or all but the newest of a shorter list.
void CXListBox::DropOldestLines() {
  const int count = LineCount();
  lines_->DropOldest(count >= kTrimCount ? kTrimCount : count - 1);
}

void CXListBox::ClearLines() { lines_->Clear(); }

void CXListBox::SetListFont(const QFont& font, bool redraw) {
  setFont(font);
  // The line height comes from the font, and a view caches uniform row sizes.
  scheduleDelayedItemsLayout();
  if (redraw) viewport()->update();
}

void CXListBox::SetBackgroundColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colour);
  setPalette(colours);
}

int CXListBox::LineCount() const { return lines_->Count(); }

int CXListBox::NextTabStop(int x, const QFontMetrics& metrics) {
  const int stop = kTabStopChars * metrics.horizontalAdvance(QLatin1Char('c'));
  if (stop <= 0) return x;
  return (x / stop + 1) * stop;
}
