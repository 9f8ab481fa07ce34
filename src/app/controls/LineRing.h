#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <vector>

// The message list's lines in a ring of slots made once for the most lines it holds: a
// full ring reuses the slots of the lines it drops, so a list that keeps running allocates
// nothing beyond each line's text, and dropping the oldest lines moves no other line.
// Rows carry their text (DisplayRole) and the palette indexes of their colours in the
// roles the list names. Used on the window's thread only.
class CLineRing : public QAbstractListModel {
  Q_OBJECT

 public:
  // textIndexRole and backIndexRole are the roles that answer the two palette indexes.
  CLineRing(int capacity, int textIndexRole, int backIndexRole, QObject* parent);

  int Capacity() const { return capacity_; }
  int Count() const { return count_; }

  // Appends a line after the newest one; the caller makes room first (Count() < Capacity()).
  // Answers the line's row.
  int Append(QString text, uint8_t textIndex, uint8_t backIndex);
  // Drops the `count` oldest lines (at most Count()).
  void DropOldest(int count);
  void Clear();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Line {
    QString Text;
    uint8_t TextIndex = 0;
    uint8_t BackIndex = 0;
  };

  // The slot of the line at a row.
  Line& Slot(int row);
  const Line& Slot(int row) const;

  int capacity_;
  int textIndexRole_;
  int backIndexRole_;
  std::vector<Line> slots_;  // capacity_ of them
  int first_ = 0;            // the slot of the oldest line
  int count_ = 0;
};
