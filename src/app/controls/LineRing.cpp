/*
 * Keeps lines in a fixed vector used as a circular buffer. Row r lives in slot (first_ + r) %
 * capacity_, so dropping the oldest lines only advances first_, and an append writes the slot
 * after the newest line. Each change is wrapped in the model's begin/end calls, so views see rows
 * inserted, removed or reset.
 */
#include "app/controls/LineRing.h"

#include <algorithm>

// A negative capacity is taken as 0, which leaves no slot, so Count() < Capacity() never holds.
CLineRing::CLineRing(int capacity, int textIndexRole, int backIndexRole, QObject* parent)
    : QAbstractListModel(parent),
      capacity_(std::max(capacity, 0)),
      textIndexRole_(textIndexRole),
      backIndexRole_(backIndexRole),
      slots_(static_cast<size_t>(capacity_)) {}

// With capacity 5 and first_ 3, row 4 is slot (3 + 4) % 5 = 2.
CLineRing::Line& CLineRing::Slot(int row) { return slots_[static_cast<size_t>((first_ + row) % capacity_)]; }

const CLineRing::Line& CLineRing::Slot(int row) const {
  return slots_[static_cast<size_t>((first_ + row) % capacity_)];
}

int CLineRing::Append(QString text, uint8_t textIndex, uint8_t backIndex) {
  // A new line is always the last row, and its row is the count before it.
  const int row = count_;
  beginInsertRows({}, row, row);
  Line& line = Slot(row);
  line.Text = std::move(text);
  line.TextIndex = textIndex;
  line.BackIndex = backIndex;
  ++count_;
  endInsertRows();
  return row;
}

void CLineRing::DropOldest(int count) {
  // Asking for more than Count() drops every line; zero or a negative count does nothing and
  // signals no removal.
  count = std::min(count, count_);
  if (count <= 0) return;
  beginRemoveRows({}, 0, count - 1);
  for (int row = 0; row < count; ++row) Slot(row).Text = QString();  // the texts go now, not when reused
  // first_ wraps: with capacity 5 and first_ 4, dropping 3 lines leaves first_ at 2.
  first_ = (first_ + count) % capacity_;
  count_ -= count;
  endRemoveRows();
}

void CLineRing::Clear() {
  beginResetModel();
  for (Line& line : slots_) line.Text = QString();
  first_ = 0;
  count_ = 0;
  endResetModel();
}

int CLineRing::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant CLineRing::data(const QModelIndex& index, int role) const {
  // Rows at or past count_ answer an empty variant rather than reading a slot that holds no line.
  if (!index.isValid() || index.row() >= count_) return {};
  const Line& line = Slot(index.row());
  // The tooltip shows the whole line where the list's edge cuts it.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return line.Text;
  if (role == textIndexRole_) return int{line.TextIndex};
  if (role == backIndexRole_) return int{line.BackIndex};
  return {};
}

Qt::ItemFlags CLineRing::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
