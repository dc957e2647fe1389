#include "vcl/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "defences/accessibility.h"
#include "defences/ratio_watch.h"
#include "defences/scheme_watch.h"
#include "defences/x11_window.h"
#include "text.h"
#include "vcl/stdctrls.h"

namespace vcl {

namespace {

// The window's frame: a title with the system menu and the close, minimise and maximise boxes.
constexpr Qt::WindowFlags kFrameHints = Qt::Window | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// The control classes that a stored layout may name.
TControl* CreateControl(const std::string& class_name, TComponent* owner) {
  if (class_name == "TLabel") return new TLabel(owner);
  if (class_name == "TEdit") return new TEdit(owner);
  if (class_name == "TButton") return new TButton(owner);
  return nullptr;
}

}  // namespace

// The form's top-level window: a scroll area whose viewport is the client area.
class FormWindow final : public QScrollArea {
 public:
  explicit FormWindow(TForm& form) : form_(form) {
    setFrameShape(QFrame::NoFrame);
    // The scroll area and its bars are no stop of the tab chain: only the controls are.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (form_.CloseRequested()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

  // Keys that no control took do not scroll the form.
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }

  // Tab moves the focus as in any window; bringing the new control into view is the form's
  // (exactly into view, as for every other way the focus moves), not the scroll area's own.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

  bool event(QEvent* event) override {
    // A new colour scheme, or a new theme that may bring one (or ask for high contrast), takes
    // effect at once.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
      SchemeChanged();
      form_.RefreshColors();
    }
    return QScrollArea::event(event);
  }

 private:
  TForm& form_;
};

// The client area. Its first paint is the form's first frame, which the form tells (the
// application finishes there what start-up left for after the window was drawn).
class ClientArea final : public QWidget {
 public:
  explicit ClientArea(TForm& form) : form_(form) {}

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    if (drawn_) return;
    drawn_ = true;
    if (form_.notices_.drawn) form_.notices_.drawn();
    // The desktop's scheme is followed from the first frame on: the watch asks the X server and
    // the files what to watch, which the start does without (it read the scheme itself while the
    // form was loaded).
    QTimer::singleShot(0, this, [form = &form_] { form->WatchScheme(); });
  }

 private:
  TForm& form_;
  bool drawn_ = false;
};

// --- TForm ------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner)
    : TControl(AOwner, new FormWindow(*this)),
      window_(static_cast<FormWindow*>(Widget())),
      client_(new ClientArea(*this)) {
  window_->setWindowFlags(kFrameHints);
  client_->setAutoFillBackground(true);
  // Controls keep their places when the extent changes (the result growing or shrinking):
  // only what a resize uncovers is drawn, not every control again.
  client_->setAttribute(Qt::WA_StaticContents);
  client_->setFocusPolicy(Qt::NoFocus);
  window_->setWidget(client_);
  accessibility::RegisterFormWindow(window_);
  // A control that takes the focus is scrolled wholly into view. (QScrollArea's own
  // ensureWidgetVisible brings only the caret of an entry field into view, not the field.)
  QObject::connect(qApp, &QApplication::focusChanged, window_,
                   [window = window_, client = client_](QWidget*, QWidget* now) {
                     if (now == nullptr || !client->isAncestorOf(now)) return;
                     const QRect bounds(now->mapTo(client, QPoint(0, 0)), now->size());
                     window->ensureVisible(bounds.center().x(), bounds.center().y(),
                                           bounds.width() / 2 + 1, bounds.height() / 2 + 1);
                   });
}

// The controls, then the window that held them, go in ~TControl, after this.
TForm::~TForm() {
  if (notices_.destroyed) notices_.destroyed();
}

void TForm::SetCaption(std::string_view caption) { window_->setWindowTitle(FromUtf8(caption)); }

void TForm::Close() { window_->close(); }

bool TForm::CloseRequested() {
  // No close query and no close handler: the form may close (the main form's closing ends the
  // program once control is back in the event loop).
  if (notices_.closed) notices_.closed();
  return true;
}

std::vector<TControl*> TForm::Controls() const {
  std::vector<TControl*> controls;
  for (TComponent* component : Components()) {
    if (auto* control = dynamic_cast<TControl*>(component)) controls.push_back(control);
  }
  return controls;
}

void TForm::ControlBoundsChanged() {
  int width = 0, height = 0;
  for (const TControl* control : Controls()) {
    width = std::max(width, control->Left() + control->Width());
    height = std::max(height, control->Top() + control->Height());
  }
  // The client widget spans exactly the controls' extent, so the scroll bars come exactly
  // when the viewport is smaller; the viewport paints the rest in the form's colour.
  client_->resize(width, height);
}

std::vector<TControl*> TForm::TabOrderList() const {
  std::vector<TControl*> list;
  for (TControl* control : Controls()) {
    if (control->CanFocus()) list.push_back(control);
  }
  std::stable_sort(list.begin(), list.end(), [](const TControl* a, const TControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  return list;
}

void TForm::SelectNext(TControl* current, bool forward) {
  std::vector<TControl*> list = TabOrderList();
  if (list.empty()) return;
  const auto it = std::find(list.begin(), list.end(), current);
  std::size_t index = 0;
  if (it != list.end()) {
    const auto at = static_cast<std::size_t>(it - list.begin());
    index = forward ? (at + 1) % list.size() : (at + list.size() - 1) % list.size();
  }
  list[index]->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TForm::ApplyColors() {
  // The window's colour stays the desktop's where the fixed colours of the texts drawn on it
  // (the labels') stay legible there; in high contrast it is the scheme's window colour.
  std::vector<TColor> texts;
  for (const TControl* control : Controls()) {
    if (control->parent_color_) texts.push_back(control->Font().Color);
  }
  drawn_color_ = HighContrastAsked() ? QGuiApplication::palette().color(QPalette::Window)
                                     : LegibleBackground(Color(), texts);
  for (QWidget* widget : {static_cast<QWidget*>(window_), window_->viewport(), client_}) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, drawn_color_);
    widget->setPalette(palette);
  }
}

void TForm::WatchScheme() {
  new SchemeWatch(window_, SchemeSettingsFile(), [this] {
    SchemeChanged();
    RefreshColors();
  });
}

void TForm::RefreshColors() {
  ApplyColors();
  for (TControl* control : Controls()) control->RefreshColors();
}

void TForm::ReadProperty(const LayoutProperty& property) {
  const std::string& name = property.name;
  if (name == "Caption") {
    SetCaption(ReadString(property));
  } else if (name == "PixelsPerInch") {
    pixels_per_inch_ = static_cast<int>(ReadInteger(property));
    if (pixels_per_inch_ <= 0) RaiseInvalidProperty(property);
  } else if (name == "TextHeight") {
    text_height_ = static_cast<int>(ReadInteger(property));
    if (text_height_ <= 0) RaiseInvalidProperty(property);
  } else if (name == "OldCreateOrder") {
    ReadBoolean(property);  // changes nothing: a form here handles neither its creation nor end
  } else {
    TControl::ReadProperty(property);
  }
}

void TForm::InitInheritedComponent(const FormClassInfo& info) {
  std::string resource = info.class_name;
  std::transform(resource.begin(), resource.end(), resource.begin(), [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  });
  ReadLayout(ParseLayout(LoadLayoutResource(resource)), info);
}

void TForm::ReadLayout(const LayoutObject& root, const FormClassInfo& info) {
  if (root.class_name != info.class_name) {
    RaiseReadError("Error reading layout: it holds a " + root.class_name + ", not a " +
                   info.class_name);
  }
  SetName(root.name);

  auto find_method = [&info](const LayoutProperty& property) -> const TNotifyEvent& {
    const std::string& name = ReadIdentifier(property);
    for (const auto& method : info.methods) {
      if (method.name == name) return method.handler;
    }
    RaiseReadError("Invalid property value: no handler " + name + " (line " +
                   std::to_string(property.value.line) + ")");
  };
  // A property's failure names the object and the property it was reading.
  auto read = [](const std::string& object, const LayoutProperty& property, auto&& apply) {
    try {
      apply();
    } catch (const EReadError& e) {
      throw EReadError("Error reading " + object + "." + property.name + ": " + e.what(),
                       e.Address());
    }
  };

  for (const LayoutProperty& property : root.properties) {
    read(root.name, property, [&] { ReadProperty(property); });
  }
  // The window's kind and flags are known from here on: the native window is made, and the
  // window manager asked for its frame, while the controls are made.
  PrepareWindow();

  for (const LayoutObject& child : root.children) {
    if (!child.children.empty()) {
      RaiseReadError("Error reading " + child.name + ": a " + child.class_name +
                     " holds no other controls");
    }
    if (FindComponent(child.name) != nullptr) {
      RaiseReadError("A component named " + child.name + " already exists");
    }
    TControl* control = CreateControl(child.class_name, this);
    if (control == nullptr) RaiseReadError("Class " + child.class_name + " not found");
    control->SetName(child.name);
    control->SetParent(this);
    for (const LayoutProperty& property : child.properties) {
      read(child.name, property, [&] {
        if (property.name == "OnClick") {
          control->OnClick = find_method(property);
        } else {
          control->ReadProperty(property);
        }
      });
    }
    for (const auto& field : info.fields) {
      if (field.name == child.name && !field.bind(control)) {
        RaiseReadError("Error reading " + child.name + ": the field " + field.name +
                       " is not of class " + child.class_name);
      }
    }
  }

  // Focus chain: every control that takes the focus, in tab order.
  QWidget* previous = nullptr;
  for (TControl* control : TabOrderList()) {
    if (previous != nullptr) QWidget::setTabOrder(previous, control->Widget());
    previous = control->Widget();
  }

  TControl::Loaded();
  for (TControl* control : Controls()) control->Loaded();
  ScaleToScreen();
}

// The layout is stored for 96 pixels per inch and for a form font in which the text "0" is
// TextHeight (13) pixels high there (a text's height is the font's line height). On a screen of
// other logical pixels per inch the form font grows in proportion, and when its measured height
// differs from the reference the form's bounds (its outer frame) and its controls' edges and
// fonts scale by measured / reference: the window grows with its layout, which fits in it as
// stored.
//
// The fonts of the stored layout are often replaced by look-alikes here, whose "0" need not be
// 13 pixels high at the stored size; scaling by that alone would shift the whole layout on an
// ordinary screen. So the reference is the stored TextHeight when the stored family itself is
// installed. A look-alike is a scalable font, its own reference: its height grows in proportion
// with its size, and so the layout scales by the pixels per inch over the stored ones. (Its
// height measured to whole pixels would put the layout up to a pixel in 12 off that: 25 / 12 at
// 192 per inch, 4 % wider than the toolkit's own scaling of the same screen.) With the
// toolkit's own high-DPI scaling (the usual case) logical pixels stay at 96 per inch and the
// toolkit scales the whole window by the device pixel ratio, which gives the same proportions
// with sharp text; with it switched off (QT_ENABLE_HIGHDPI_SCALING=0) the ratio is 1, the
// logical pixels per inch are the screen's, and the window comes to the same size.
//
// Called again when the logical pixels per inch change while the window shows: the layout is
// scaled anew from the one loaded, as a start there scales it.
void TForm::ScaleToScreen() {
  const int ppi = client_->logicalDpiY();
  TFont font = Font();
  font.Height = loaded_font_height_;
  const QFont stored_font = font.ToQFont();
  int m = ppi, d = pixels_per_inch_;
  // (A look-alike needs no font loaded for a text that is never shown.)
  if (!DrawnByLookAlike(stored_font)) {
    if (ppi != pixels_per_inch_) font.Height = MulDiv(font.Height, ppi, pixels_per_inch_);
    m = QFontMetrics(font.ToQFont(), client_).height();
    d = text_height_;
  }
  if (m <= 0 || std::int64_t{m} * scale_.second == std::int64_t{d} * scale_.first) return;
  scale_ = {m, d};
  TControl::ChangeScale(m, d);
  for (TControl* control : Controls()) control->ChangeScale(m, d);
}

void TForm::PrepareWindow() {
  prepared_ = true;
  // The native window exists from here on, still unmapped, so that the window manager can be
  // asked for the frame it will add, and the window's names be set before the first map.
  window_->winId();
  // What docks and task lists show for the program: its window class and icon name, both the
  // application's name (the title that TApplication gives it); the caption stays the form's own.
  x11::SetWindowNames(*window_, QCoreApplication::applicationName().toStdString());
  frame_requested_ = x11::RequestFrameExtents(*window_);
}

void TForm::PlaceWindow() {
  placed_ = true;
  if (!x11::Active()) {
    // Elsewhere the platform's own frame, known once the window is shown (FitPlatformFrame);
    // a Wayland compositor chooses the place itself.
    window_->setGeometry(ClientBoundsInside(QMarginsF()));
    return;
  }
  // The client area goes where the frame leaves it, so that the outer frame lands on Left, Top
  // with the stored outer size. A window manager that has told its frame by now (answered the
  // request made while the controls were made: openbox, xfwm4, icewm) gets the window in its
  // final place. Any other one tells it in _NET_FRAME_EXTENTS when it frames the window, and
  // the window is put right then, once; the start does not wait for an answer that may never
  // come (fluxbox lists the request but never answers it; metacity answers some 40 ms later).
  frame_used_ = frame_requested_ ? x11::FrameExtents(*window_) : std::nullopt;
  first_head_ = x11::XineramaFirstHead();
  // Under the toolkit's high-DPI scaling the size hints carry a resize increment of one logical
  // pixel, and with it the native window's base size, which unset would go out negative (-1
  // scaled): a manager that honours both (fluxbox) then makes the window 65534 pixels square.
  if (QWindow* handle = window_->windowHandle()) handle->setBaseSize(QSize(0, 0));
  window_->setGeometry(ClientBoundsInside(InLogicalPixels(frame_used_.value_or(QMargins()))));
  // Off X11 the toolkit keeps the window's logical size through a change of scale by itself (a
  // Wayland compositor scales a surface by its buffer's scale).
  new RatioWatch(*window_, [this] { RatioChanged(); });
  new x11::FrameWatch(
      *window_, [this](const QMargins& frame, bool framed) { FrameExtentsChanged(frame, framed); });
}

// After a change of the device pixel ratio or of the logical pixels per inch the window is laid
// out as a start at the new scale lays it: the layout scaled for the pixels per inch (where the
// toolkit's scaling is on they stay 96, and the controls, fonts and fits with them), and its
// outer frame the form's size in logical pixels around the window manager's frame (device
// pixels, read again: a manager may scale its frame too). The frame's top-left corner stays
// where it is on the screen, in device pixels, and the window grows or shrinks to the right and
// downwards: the user's eyes are on that corner, the user may have put the window there, and a
// window manager moves a window only when the user does. (The stored Left and Top place the
// window once, at the start.)
//
// A manager that scales its frame may set the new one before or after this runs (mutter 43: a
// title bar of 37 device pixels at a scale of 1, 74 at 2, set as the program takes the new
// ratio), and it keeps either the window's own area or the frame's outer edges where they were.
// So the window keeps that corner and size for each frame that comes after, until it is moved.
void TForm::RatioChanged() {
  ScaleToScreen();
  const std::optional<x11::DevicePlace> place = x11::PlaceOnScreen(*window_);
  if (!place) return;
  const QMargins frame = place->frame.value_or(frame_used_.value_or(QMargins()));
  ratio_corner_ = place->area.topLeft() - QPoint(frame.left(), frame.top());
  ratio_offsets_.clear();
  frame_follow_ = FrameFollow::kRatio;
  FitRatioFrame(frame, RatioFrameArea(frame));
}

// Where the window is after a change of ratio when the manager sets a new frame. It has not
// been moved while its own area's corner lies from the kept corner as in one of the frames it
// has had since (the manager kept its area, or the size asked for did not reach it yet) or in
// the new one (the manager kept the frame's outer edges). A rounding of device pixels to logical
// ones may move an edge by one.
void TForm::FollowRatioFrame(const QMargins& device_frame) {
  const std::optional<x11::DevicePlace> place = x11::PlaceOnScreen(*window_);
  if (!place) return;
  const QMargins frame = place->frame.value_or(device_frame);
  const QPoint offset = place->area.topLeft() - ratio_corner_;
  auto near = [](const QPoint& a, const QPoint& b) {
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
  };
  const bool kept = near(offset, QPoint(frame.left(), frame.top())) ||
                    std::any_of(ratio_offsets_.begin(), ratio_offsets_.end(),
                                [&](const QPoint& seen) { return near(offset, seen); });
  if (!kept) {
    frame_follow_ = FrameFollow::kNone;
    return;
  }
  const QRect wanted = RatioFrameArea(frame);
  const bool there = near(place->area.topLeft(), wanted.topLeft()) &&
                     near(place->area.bottomRight(), wanted.bottomRight());
  FitRatioFrame(frame, there ? std::nullopt : std::optional<QRect>(wanted));
}

// Where the window's own area goes after a change of ratio inside a frame of `device_frame`
// (device pixels): the frame's outer edges the form's size at the window's ratio, its top-left
// corner at ratio_corner_.
QRect TForm::RatioFrameArea(const QMargins& device_frame) const {
  const QRect client = ClientBoundsInside(InLogicalPixels(device_frame));
  const qreal ratio = window_->devicePixelRatioF();
  return QRect(ratio_corner_ + QPoint(device_frame.left(), device_frame.top()),
               QSize(qRound(client.width() * ratio), qRound(client.height() * ratio)));
}

// Takes `device_frame` for the window's frame and puts its own area at `area` (none: it is
// there already).
void TForm::FitRatioFrame(const QMargins& device_frame, const std::optional<QRect>& area) {
  const QPoint offset(device_frame.left(), device_frame.top());
  if (std::find(ratio_offsets_.begin(), ratio_offsets_.end(), offset) == ratio_offsets_.end()) {
    // (Any X client may set the extents: the few last frames are all that is kept.)
    if (ratio_offsets_.size() == 8) ratio_offsets_.erase(ratio_offsets_.begin());
    ratio_offsets_.push_back(offset);
  }
  frame_used_ = device_frame;
  if (area) RatioWatch::Place(*window_, *area);
}

// X11's frame extents are device pixels: in the toolkit's logical pixels they are that over the
// window's device pixel ratio.
QMarginsF TForm::InLogicalPixels(const QMargins& device_frame) const {
  const QWindow* handle = window_->windowHandle();
  const double ratio = handle != nullptr ? handle->devicePixelRatio() : 1.0;
  return ratio > 0 ? QMarginsF(device_frame) / ratio : QMarginsF(device_frame);
}

// The client area inside the stored outer bounds for a frame of `frame` logical pixels. The
// stored Left and Top count from the primary monitor's top-left corner (as on the layout's own
// platform, whose screen coordinates start there), so the window opens on the primary monitor
// wherever that stands in the desktop.
QRect TForm::ClientBoundsInside(const QMarginsF& frame) const {
  const QScreen* primary = QGuiApplication::primaryScreen();
  QPoint origin = primary != nullptr ? primary->geometry().topLeft() : QPoint();
  // Where the toolkit has one screen for Xinerama's heads, the primary monitor is head 0.
  if (first_head_) {
    const QWindow* handle = window_->windowHandle();
    const double ratio = handle != nullptr ? handle->devicePixelRatio() : 1.0;
    origin += QPoint(qRound(first_head_->x() / ratio), qRound(first_head_->y() / ratio));
  }
  // The extents lie within the screen's size and the stored bounds are ints: in doubles
  // nothing here can overflow, and the results are clamped to what a window can be.
  auto pixels = [](double value, double least) {
    return static_cast<int>(std::clamp(std::round(value), least, double{QWIDGETSIZE_MAX}));
  };
  return QRect(pixels(double(origin.x()) + Left() + frame.left(), -double{QWIDGETSIZE_MAX}),
               pixels(double(origin.y()) + Top() + frame.top(), -double{QWIDGETSIZE_MAX}),
               pixels(Width() - frame.left() - frame.right(), 1),
               pixels(Height() - frame.top() - frame.bottom(), 1));
}

void TForm::FrameExtentsChanged(const QMargins& device_frame, bool framed) {
  // No frame at all is what a window is placed for when nothing is known, and some managers
  // set it before the frame they then put on: nothing to do, the watch goes on.
  if (frame_follow_ == FrameFollow::kNone || device_frame.isNull()) return;
  if (frame_follow_ == FrameFollow::kRatio) {
    FollowRatioFrame(device_frame);
    return;
  }
  // Up to the first frame the window sits in, it goes where each frame leaves it (the window
  // manager moves it as it frames it). A manager may tell one frame and then put on another:
  // mutter 43 at a scale of 2 answers the early request with its unscaled title bar and, as it
  // frames the window, sets a passing value before the scaled one. So the window follows its
  // frame after that too, until the window is first active or no longer where it was put
  // (moved or sized by a tiling manager): from then on what happens to it is the user's.
  if (framed_fit_) {
    const QRect placed = ClientBoundsInside(InLogicalPixels(frame_used_.value_or(QMargins())));
    const QRect now = window_->geometry();
    // (A rounding of device pixels to logical ones may move an edge by one.)
    const bool in_place = std::abs(now.left() - placed.left()) <= 1 &&
                          std::abs(now.top() - placed.top()) <= 1 &&
                          std::abs(now.right() - placed.right()) <= 1 &&
                          std::abs(now.bottom() - placed.bottom()) <= 1;
    if (!in_place || window_->isActiveWindow()) {
      frame_follow_ = FrameFollow::kNone;
      return;
    }
  }
  if (framed) framed_fit_ = true;
  if (!frame_used_ || device_frame != *frame_used_) {
    frame_used_ = device_frame;
    window_->setGeometry(ClientBoundsInside(InLogicalPixels(device_frame)));
  }
}

// Off X11 the frame that the platform adds is known once the window is shown: on Wayland the
// margins of Qt's own title bar and borders (a compositor that draws the frame itself does not
// tell its size). The client area leaves the stored outer bounds for them before the first
// frame. (A Wayland compositor places the window itself.)
void TForm::FitPlatformFrame() {
  const QWindow* handle = window_->windowHandle();
  if (handle == nullptr) return;
  const QMargins margins = handle->frameMargins();
  if (margins.isNull()) return;
  window_->setGeometry(ClientBoundsInside(QMarginsF(margins)));
}

void TForm::Show() {
  if (!prepared_) PrepareWindow();
  if (!placed_) PlaceWindow();
  // Initial focus: the first control in tab order that can take it; it gets the focus, with
  // its text selected, when the window becomes active.
  if (window_->focusWidget() == nullptr) {
    const std::vector<TControl*> list = TabOrderList();
    if (!list.empty()) list.front()->Widget()->setFocus(Qt::ActiveWindowFocusReason);
  }
  // The normal state at the stored bounds: Linux launchers have no standard way of asking a
  // program to start maximised or minimised.
  window_->show();
  if (!x11::Active()) FitPlatformFrame();
  window_->activateWindow();
}

}  // namespace vcl
