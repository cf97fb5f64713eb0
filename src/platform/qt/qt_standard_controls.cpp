// The standard controls on the Qt desktop: Qt's own widgets, children of the window's widget,
// each registered as a node of the desktop under its name. Only the desktop's factories make
// them, so they are declared here alone.
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "platform/common/standard_control_info.h"
#include "platform/common/text.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_window.h"

namespace marvis::platform {

// A widget that knows when it is inside one of its own events: a control destroyed from a
// handler of one leaves its widget to be deleted once the event is over.
template <typename Base>
class TrackedWidget : public Base {
 public:
  using Base::Base;
  bool InEvent() const { return depth_ > 0; }

 protected:
  bool event(QEvent* event) override {
    ++depth_;
    const bool handled = Base::event(event);
    --depth_;
    return handled;
  }

 private:
  int depth_ = 0;
};

// The memo's widget: read-only lines without wrapping, kept scrolled to the end while it is
// there (a resize of a memo that showed its last line still shows it).
class MemoEdit final : public TrackedWidget<QPlainTextEdit> {
 public:
  explicit MemoEdit(QWidget* parent) : TrackedWidget(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }

  void ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }
  bool AtEnd() const { return verticalScrollBar()->value() == verticalScrollBar()->maximum(); }
  // Whether the lines need the scroll bar; Qt shows or hides it a moment later.
  bool NeedsScrollBar() const {
    return verticalScrollBar()->maximum() > verticalScrollBar()->minimum();
  }

  // The number of the last line wholly in view; -1 when none is.
  int LastWhollyShown() const {
    int last = -1;
    const qreal bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
      const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
      if (box.bottom() > bottom) break;
      last = block.blockNumber();
    }
    return last;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const bool at_end = AtEnd();
    QPlainTextEdit::resizeEvent(event);
    if (at_end) ScrollToEnd();
  }
};

// What the six share: the node, the widget's place, font, visibility and end. The widget is
// shown when made, in FontInfo{}.
template <typename Interface, typename Widget>
class QtStandardControl : public Interface, public QtControl {
 public:
  QtStandardControl(QtDesktop& desktop, QtWindow& parent, const std::string& name,
                    const char* class_name, QPalette::ColorRole text_role)
      : desktop_(desktop), class_name_(class_name), text_role_(text_role) {
    widget_ = new Widget(parent.widget());
    widget_->setObjectName(QString::fromStdString(name));
    node_.kind = QtNode::Kind::Control;
    node_.control = this;
    node_.parent = &parent.Node();
    node_.name = name;
    node_.widget = widget_.data();
    ApplyFont(FontInfo{});
    widget_->show();
    desktop_.Register(node_);
  }

  ~QtStandardControl() override {
    desktop_.Unregister(node_);
    if (!widget_) return;
    widget_->hide();
    if (widget_->InEvent()) {
      // Out of its window's widget, so that the window going next does not take it along.
      widget_->setParent(nullptr);
      widget_->deleteLater();
    } else {
      delete widget_.data();
    }
  }

  WindowHandle Handle() const override { return node_.handle; }
  const std::string& Name() const override { return node_.name; }
  void SetBounds(Rect bounds) override {
    if (widget_) widget_->setGeometry(ToQRect(bounds));
  }
  Rect Bounds() const override { return widget_ ? FromQRect(widget_->geometry()) : Rect{}; }
  void SetFont(const FontInfo& font) override { ApplyFont(font); }
  void Show() override {
    if (widget_) widget_->show();
  }
  void Hide() override {
    if (widget_) widget_->hide();
  }
  bool IsVisible() const override { return widget_ && !widget_->isHidden(); }
  const char* ClassName() const override { return class_name_; }

 protected:
  // Pictures, labels, group boxes and progress bars let the pointer through to the window.
  void LetPointerThrough() { widget_->setAttribute(Qt::WA_TransparentForMouseEvents); }

  QtDesktop& desktop_;
  QtNode node_;
  QPointer<Widget> widget_;

 private:
  void ApplyFont(const FontInfo& font) {
    if (!widget_) return;
    widget_->setFont(ToQFont(font));
    // The style's own colour stays for a disabled control (greyed).
    QPalette palette = widget_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, text_role_, FromTColor(font.color));
    widget_->setPalette(palette);
  }

  const char* class_name_;
  QPalette::ColorRole text_role_;
};

class QtPictureBox final : public QtStandardControl<PictureBox, TrackedWidget<QLabel>> {
 public:
  QtPictureBox(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TImage", QPalette::WindowText) {
    LetPointerThrough();
    widget_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // 1:1 from the corner, clipped
  }
  void SetPicture(const Image& picture) override {
    size_ = {picture.width, picture.height};
    if (widget_) widget_->setPixmap(QPixmap::fromImage(ToQImage(picture)));
  }
  ControlInfo Describe() const override { return DescribePictureBox(*this, size_); }

 private:
  Size size_;
};

class QtMemo final : public QtStandardControl<Memo, MemoEdit> {
 public:
  QtMemo(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TMemo", QPalette::Text) {}

  void AppendLine(const std::string& gbk) override {
    if (!widget_) return;
    // Through a cursor rather than appendPlainText, which takes a first empty line for no line.
    QTextCursor cursor(widget_->document());
    cursor.movePosition(QTextCursor::End);
    for (const std::string& line : SplitLines(gbk)) {
      if (!empty_) cursor.insertBlock();
      cursor.insertText(FromGbk(line));
      empty_ = false;
    }
    widget_->ScrollToEnd();
  }
  std::vector<std::string> Lines() const override {
    std::vector<std::string> lines;
    if (!widget_ || empty_) return lines;
    for (QTextBlock block = widget_->document()->begin(); block.isValid(); block = block.next())
      lines.push_back(ToGbk(block.text()));
    return lines;
  }
  void Clear() override {
    if (widget_) widget_->clear();
    empty_ = true;
  }
  ControlInfo Describe() const override {
    MemoView view;
    if (widget_ && !empty_) {
      view.last_visible = widget_->LastWhollyShown();
      view.scroll_bar = widget_->NeedsScrollBar();
    }
    return DescribeMemo(*this, view);
  }

 private:
  bool empty_ = true;  // no line yet: the document's one empty block is not a line
};

class QtLabel final : public QtStandardControl<Label, TrackedWidget<QLabel>> {
 public:
  QtLabel(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TLabel", QPalette::WindowText) {
    LetPointerThrough();
    widget_->setTextFormat(Qt::PlainText);
    Fit();
  }
  void SetBounds(Rect bounds) override {
    if (!widget_) return;
    widget_->move(bounds.left, bounds.top);
    Fit();
  }
  void SetFont(const FontInfo& font) override {
    QtStandardControl::SetFont(font);
    Fit();
  }
  void SetCaption(const std::string& gbk) override {
    caption_ = gbk;
    if (widget_) widget_->setText(FromGbk(gbk));
    Fit();
  }
  std::string Caption() const override { return caption_; }
  ControlInfo Describe() const override { return DescribeLabel(*this); }

 private:
  void Fit() {
    if (widget_) widget_->resize(widget_->sizeHint());
  }
  std::string caption_;
};

class QtGroupBox final : public QtStandardControl<GroupBox, TrackedWidget<QGroupBox>> {
 public:
  QtGroupBox(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TGroupBox", QPalette::WindowText) {
    LetPointerThrough();
    widget_->setFocusPolicy(Qt::NoFocus);
    // The controls inside it are its siblings: it lies below them, whenever they were made.
    widget_->lower();
    // Drawn in the classic way, the caption interrupting the frame's top edge: forms place the
    // controls inside by that frame's metrics, where Fusion's frame would run through them.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
      classic->setParent(widget_.data());
      widget_->setStyle(classic);
    }
  }
  void SetCaption(const std::string& gbk) override {
    caption_ = gbk;
    if (widget_) widget_->setTitle(FromGbk(gbk));
  }
  std::string Caption() const override { return caption_; }
  ControlInfo Describe() const override { return DescribeGroupBox(*this); }

 private:
  std::string caption_;
};

class QtProgressBar final : public QtStandardControl<ProgressBar, TrackedWidget<QProgressBar>> {
 public:
  QtProgressBar(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TProgressBar", QPalette::WindowText) {
    LetPointerThrough();
    widget_->setTextVisible(false);
    Update();
  }
  void SetMax(int max) override {
    max_ = max;
    SetPosition(position_);
  }
  void SetPosition(int position) override {
    position_ = std::clamp(position, 0, std::max(max_, 0));
    Update();
  }
  int Max() const override { return max_; }
  int Position() const override { return position_; }
  ControlInfo Describe() const override { return DescribeProgressBar(*this); }

 private:
  void Update() {
    if (!widget_) return;
    // Qt shows a busy bar for an empty range; with no maximum the bar is empty instead.
    widget_->setRange(0, max_ > 0 ? max_ : 1);
    widget_->setValue(max_ > 0 ? position_ : 0);
  }
  int max_ = 100;
  int position_ = 0;
};

class QtPushButton final : public QtStandardControl<PushButton, TrackedWidget<QPushButton>> {
 public:
  QtPushButton(QtDesktop& desktop, QtWindow& parent, const std::string& name)
      : QtStandardControl(desktop, parent, name, "TButton", QPalette::ButtonText) {
    // Enter clicks it too while it has the focus, as Space does.
    widget_->setAutoDefault(true);
    // The handler runs once the click's event is over, so it may destroy the window.
    clicked_ = QObject::connect(widget_.data(), &QPushButton::clicked, widget_.data(), [this] {
      desktop_.Defer([&desktop = desktop_, handle = node_.handle] {
        if (QtNode* node = desktop.Find(handle); node && node->control) node->control->Click();
      });
    });
  }
  ~QtPushButton() override { QObject::disconnect(clicked_); }

  void SetCaption(const std::string& gbk) override {
    caption_ = gbk;
    if (widget_) widget_->setText(FromGbk(gbk));
  }
  std::string Caption() const override { return caption_; }
  void SetEnabled(bool enabled) override {
    if (!widget_) return;
    widget_->setEnabled(enabled);
    // A disabled button lets the pointer through to the window, as on the virtual desktop.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
  }
  bool IsEnabled() const override { return widget_ && !widget_->testAttribute(Qt::WA_Disabled); }
  void SetOnClick(std::function<void()> on_click) override { on_click_ = std::move(on_click); }
  ControlInfo Describe() const override { return DescribePushButton(*this); }
  void Click() override {
    if (!IsEnabled()) return;
    // A copy: the handler may destroy the button, and with it the handler it holds.
    std::function<void()> on_click = on_click_;
    if (on_click) on_click();
  }

 private:
  std::string caption_;
  std::function<void()> on_click_;
  QMetaObject::Connection clicked_;
};

// The desktop's factories.

std::unique_ptr<PictureBox> QtDesktop::MakePictureBox(Window& parent, const std::string& name) {
  return std::make_unique<QtPictureBox>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<Memo> QtDesktop::MakeMemo(Window& parent, const std::string& name) {
  return std::make_unique<QtMemo>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<Label> QtDesktop::MakeLabel(Window& parent, const std::string& name) {
  return std::make_unique<QtLabel>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<GroupBox> QtDesktop::MakeGroupBox(Window& parent, const std::string& name) {
  return std::make_unique<QtGroupBox>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<ProgressBar> QtDesktop::MakeProgressBar(Window& parent, const std::string& name) {
  return std::make_unique<QtProgressBar>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<PushButton> QtDesktop::MakePushButton(Window& parent, const std::string& name) {
  return std::make_unique<QtPushButton>(*this, static_cast<QtWindow&>(parent), name);
}

}  // namespace marvis::platform
