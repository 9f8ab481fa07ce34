/*
 * Presents a Qt window's tagged descendant widgets as ControlPort objects so that their texts can
 * be read and replaced. VisitDescendants walks the widget tree and wraps each tagged child in a
 * short-lived QtControl on the stack. A QtControl's kind is fixed when it is built. Column texts
 * are read and written through the visible header's model.
 */
#include "app/QtWindowPort.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include "app/DialogControl.h"

namespace {

QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }

// The header of a list view that shows one; a hidden header has no texts to translate.
QHeaderView* VisibleHeader(QWidget* widget) {
  QHeaderView* header = nullptr;
  if (auto* tree = qobject_cast<QTreeView*>(widget)) header = tree->header();
  if (auto* table = qobject_cast<QTableView*>(widget)) header = table->horizontalHeader();
  // A tree or table whose header is hidden answers null, so KindOf classes it as Other and it
  // reports no columns.
  return header && !header->isHidden() ? header : nullptr;
}

ControlKind KindOf(QWidget* widget) {
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget)) return ControlKind::Button;
  if (qobject_cast<QLabel*>(widget)) return ControlKind::Static;
  if (VisibleHeader(widget)) return ControlKind::ListView;
  return ControlKind::Other;
}

class QtControl : public ControlPort {
 public:
  QtControl(QWidget* widget, int id) : widget_(widget), id_(id), kind_(KindOf(widget)) {}

  int Id() const override { return id_; }
  ControlKind Kind() const override { return kind_; }

  std::u16string Text() const override { return WidgetText(widget_).toStdU16String(); }

  void SetText(const std::u16string& text) override { SetWidgetText(widget_, ToQString(text)); }

  int ColumnCount() const override {
    QHeaderView* header = VisibleHeader(widget_);
    return header && header->model() ? header->count() : 0;
  }

  bool ColumnText(int column, std::u16string& text) const override {
    QAbstractItemModel* model = HeaderModel();
    if (!model) return false;
    // An invalid value is answered as false, leaving text untouched, rather than as an empty text.
    const QVariant value = model->headerData(column, Qt::Horizontal, Qt::DisplayRole);
    if (!value.isValid()) return false;
    text = value.toString().toStdU16String();
    return true;
  }

  void SetColumnText(int column, const std::u16string& text) override {
    if (QAbstractItemModel* model = HeaderModel()) model->setHeaderData(column, Qt::Horizontal, ToQString(text));
  }

 private:
  QAbstractItemModel* HeaderModel() const {
    QHeaderView* header = VisibleHeader(widget_);
    return header ? header->model() : nullptr;
  }

  QWidget* widget_;
  int id_;
  ControlKind kind_;
};

// Depth-first, in child order; false when the visitor asked to stop.
bool VisitDescendants(QWidget* parent, const std::function<bool(ControlPort&)>& visit) {
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // A child window is skipped together with its whole subtree; an untagged widget (id 0) is not
    // visited itself, but its children still are.
    if (!child || child->isWindow()) continue;
    if (const int id = ControlId(child); id != 0) {
      // The wrapper lives only for this visit, so the visitor must not keep the reference.
      QtControl control(child, id);
      if (!visit(control)) return false;
    }
    // A stop asked deep in the tree ends every enclosing loop, because false passes up through
    // each recursive call.
    if (!VisitDescendants(child, visit)) return false;
  }
  return true;
}

}  // namespace

CQtWindowPort::CQtWindowPort(QWidget* window) : window_(window) {}

std::u16string CQtWindowPort::Caption() const { return window_->windowTitle().toStdU16String(); }

void CQtWindowPort::SetCaption(const std::u16string& caption) { window_->setWindowTitle(ToQString(caption)); }

void CQtWindowPort::VisitControls(const std::function<bool(ControlPort&)>& visit) { VisitDescendants(window_, visit); }
