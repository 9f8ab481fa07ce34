#pragma once

#include <functional>
#include <string>

// What window translation needs of a window and its menu, without any toolkit.
// src/app implements these over Qt widgets; tests implement them with fakes.

// The platform kinds that translation tells apart ("Button", "Static", "SysListView32").
enum class ControlKind {
  Button,    // push button, check box, radio button, group box
  Static,    // label or picture
  ListView,  // a list with column headers
  Other,     // edit boxes, list boxes, tab controls ...: no texts to translate
  Unknown,   // the kind cannot be determined: translation stops its visit here
};

class ControlPort {
 public:
  virtual ~ControlPort() = default;
  virtual int Id() const = 0;  // the template's control id; 0 for controls without one
  virtual ControlKind Kind() const = 0;
  virtual std::u16string Text() const = 0;
  virtual void SetText(const std::u16string& text) = 0;

  // List views only.
  virtual int ColumnCount() const { return 0; }
  virtual bool ColumnText(int /*column*/, std::u16string& /*text*/) const { return false; }
  virtual void SetColumnText(int /*column*/, const std::u16string& /*text*/) {}
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual std::u16string Caption() const = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
  // Visits every descendant control (children, then their children, in the platform's
  // order) until the visitor returns false.
  virtual void VisitControls(const std::function<bool(ControlPort&)>& visit) = 0;
};

class MenuPort {
 public:
  virtual ~MenuPort() = default;
  virtual int ItemCount() const = 0;
  // The command id of the item at a position: 0 for a separator, -1 for an item that
  // opens a submenu.
  virtual int CommandId(int position) const = 0;
  // The submenu that the item at a position opens, or nullptr.
  virtual MenuPort* Submenu(int position) = 0;
  virtual void SetItemText(int position, const std::u16string& text) = 0;
};
