#pragma once

#include <QColor>
#include <QListView>
#include <QString>

class QFont;
class QFontMetrics;
class CLineRing;

// The message list: one line per job step, each in its own text and background colour
// from the list palette. The rows carry their plain text (DisplayRole) so assistive tools
// read what the operator reads; the colour indexes travel beside it in their own roles
// and a delegate paints them. Lines have a fixed height and are never sorted.
class CXListBox : public QListView {
  Q_OBJECT

 public:
  // The number of lines the list holds before it drops its oldest ones.
  static constexpr int kCapacity = 32767;
  // How many of the oldest lines go when a full list takes another one.
  static constexpr int kTrimCount = 20;

  enum Role {
    TextIndexRole = Qt::UserRole + 1,  // palette index of the text colour
    BackIndexRole,                     // palette index of the background
  };

  explicit CXListBox(QWidget* parent = nullptr);

  // Appends a line and, once the window handles its events, scrolls to it. Returns the line's index, or -1 when the
  // list is full and too short to make room.
  int AddLine(const QString& text, int textIndex, int backIndex);
  virtual void ClearLines();
  // Gives the list its font; the line height follows the font's cell height.
  virtual void SetListFont(const QFont& font, bool redraw);
  // The colour of the area below the last line.
  void SetBackgroundColour(const QColor& colour);
  int LineCount() const;

  // Where a tab starting at x (from the list's left edge) moves the pen: the next stop
  // right of x, stops lying every eight widths of "c" in the list's font.
  static int NextTabStop(int x, const QFontMetrics& metrics);

 protected:
  // A list that is full at another number of lines than kCapacity.
  CXListBox(QWidget* parent, int capacity);

 private:
  void DropOldestLines();
  void ScrollToNewestLineSoon();
  void ScrollToNewestLine();

  CLineRing* lines_;
  bool scrollPending_ = false;
};
