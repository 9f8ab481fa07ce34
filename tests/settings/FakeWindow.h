#pragma once

#include <memory>
#include <string>
#include <vector>

#include "port/WindowPort.h"

// A window and a menu held in memory, for translation tests.

class FakeControl : public ControlPort {
 public:
  FakeControl(int id, ControlKind kind, std::u16string text = {}, std::vector<std::u16string> columns = {})
      : id_(id), kind_(kind), text_(std::move(text)), columns_(std::move(columns)) {}

  int Id() const override { return id_; }
  ControlKind Kind() const override { return kind_; }
  std::u16string Text() const override { return text_; }
  void SetText(const std::u16string& text) override { text_ = text; }
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  bool ColumnText(int column, std::u16string& text) const override {
    text = columns_.at(column);
    return true;
  }
  void SetColumnText(int column, const std::u16string& text) override { columns_.at(column) = text; }

  const std::vector<std::u16string>& Columns() const { return columns_; }

 private:
  int id_;
  ControlKind kind_;
  std::u16string text_;
  std::vector<std::u16string> columns_;
};

class FakeWindow : public WindowPort {
 public:
  explicit FakeWindow(std::u16string caption = {}) : caption_(std::move(caption)) {}

  FakeControl& Add(int id, ControlKind kind, std::u16string text = {}, std::vector<std::u16string> columns = {}) {
    controls_.push_back(std::make_unique<FakeControl>(id, kind, std::move(text), std::move(columns)));
    return *controls_.back();
  }
  const FakeControl& Control(size_t index) const { return *controls_.at(index); }

  std::u16string Caption() const override { return caption_; }
  void SetCaption(const std::u16string& caption) override { caption_ = caption; }
  void VisitControls(const std::function<bool(ControlPort&)>& visit) override {
    for (auto& control : controls_) {
      if (!visit(*control)) return;
    }
  }

 private:
  std::u16string caption_;
  std::vector<std::unique_ptr<FakeControl>> controls_;
};

class FakeMenu : public MenuPort {
 public:
  void AddItem(int command, std::u16string text) { items_.push_back({command, std::move(text), nullptr}); }
  void AddSeparator() { items_.push_back({0, u"----", nullptr}); }
  FakeMenu& AddSubmenu(std::u16string text) {
    items_.push_back({-1, std::move(text), std::make_unique<FakeMenu>()});
    return *items_.back().submenu;
  }
  const std::u16string& Text(int position) const { return items_.at(position).text; }

  int ItemCount() const override { return static_cast<int>(items_.size()); }
  int CommandId(int position) const override { return items_.at(position).command; }
  MenuPort* Submenu(int position) override { return items_.at(position).submenu.get(); }
  void SetItemText(int position, const std::u16string& text) override { items_.at(position).text = text; }

 private:
  struct Item {
    int command;
    std::u16string text;
    std::unique_ptr<FakeMenu> submenu;
  };
  std::vector<Item> items_;
};
