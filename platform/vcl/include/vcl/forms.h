// A top-level window holding controls, read from its stored layout.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/controls.h"

#include <QMargins>
#include <QPoint>
#include <QRect>

namespace vcl {

class ClientArea;
class FormWindow;

// A top-level window. Its stored Left, Top, Width and Height are the outer frame on the screen;
// its controls sit in the client area, which scrolls when it is smaller than the area the
// controls cover. A form of a derived class reads its stored layout when it is created, by
// calling InitInheritedComponent from its constructor.
class TForm : public TControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  void SetCaption(std::string_view caption);

  // Asks the form to close, as the close box does; closing the main form ends the program.
  void Close();
  void Show();

  // The controls the form holds (the components it owns), in creation order.
  std::vector<TControl*> Controls() const;

  // What the form tells the one who made it (TApplication::CreateForm): its first frame drawn,
  // a close that was granted (the close box, Close()), a failure that escaped a handler of one
  // of its controls (TControl::Click), and its end. Each may be empty.
  struct Notices {
    std::function<void()> drawn;
    std::function<void()> closed;
    std::function<void(const std::exception_ptr&)> failed;
    std::function<void()> destroyed;
  };
  void SetNotices(Notices notices) { notices_ = std::move(notices); }
  // Tells the failure that escaped a handler of one of the form's controls (its failed notice).
  void HandlerFailed(const std::exception_ptr& failure) const {
    if (notices_.failed) notices_.failed(failure);
  }
  // Moves the focus to the next (or previous) control in tab order after `current`, wrapping.
  void SelectNext(TControl* current, bool forward);

  QWidget* ClientWidget() const { return client_; }

  void ReadProperty(const LayoutProperty& property) override;
  bool CanFocus() const override { return false; }

  // Called by the controls when their bounds change.
  void ControlBoundsChanged();
  // Takes the desktop's colours again (system colours follow the user's scheme).
  void RefreshColors();
  // The colour the client area is drawn in, which the controls that show the form's colour show.
  const QColor& DrawnColor() const { return drawn_color_; }

 protected:
  // What a derived form publishes to its stored layout: its class name, the fields that the
  // named controls are stored in, and its handlers by name.
  struct PublishedField {
    std::string name;
    std::function<bool(TComponent*)> bind;  // false when the component is of another class
  };
  struct PublishedMethod {
    std::string name;
    TNotifyEvent handler;
  };
  struct FormClassInfo {
    std::string class_name;  // "TForm1"; the layout resource is "TFORM1"
    std::vector<PublishedField> fields;
    std::vector<PublishedMethod> methods;
  };

  template <class Control>
  static PublishedField Field(std::string name, Control*& field) {
    return {std::move(name), [&field](TComponent* component) {
              auto* control = dynamic_cast<Control*>(component);
              if (control == nullptr) return false;
              field = control;
              return true;
            }};
  }
  template <class Form>
  static PublishedMethod Method(std::string name, Form* form, void (Form::*method)(TObject*)) {
    return {std::move(name), [form, method](TObject* Sender) { (form->*method)(Sender); }};
  }

  // Reads the stored layout named after the class (upper case), creates and sets up every
  // control, binds fields and handlers, and scales the layout to the screen.
  void InitInheritedComponent(const FormClassInfo& info);

  // Reads an already parsed layout (InitInheritedComponent's second half).
  void ReadLayout(const LayoutObject& root, const FormClassInfo& info);

  void ApplyColors() override;
  void ApplyFont() override { ApplyColors(); }  // the form's font shows on no text

 private:
  // Called by the window when it is asked to close; returns whether it may.
  bool CloseRequested();
  void ScaleToScreen();
  std::vector<TControl*> TabOrderList() const;
  void PrepareWindow();
  void PlaceWindow();
  void FitPlatformFrame();
  QMarginsF InLogicalPixels(const QMargins& device_frame) const;
  QRect ClientBoundsInside(const QMarginsF& frame) const;
  void FrameExtentsChanged(const QMargins& device_frame, bool framed);
  void RatioChanged();
  void FollowRatioFrame(const QMargins& device_frame);
  QRect RatioFrameArea(const QMargins& device_frame) const;
  void FitRatioFrame(const QMargins& device_frame, const std::optional<QRect>& area);
  // Follows the desktop's colour scheme from then on (the first frame is drawn).
  void WatchScheme();

  FormWindow* window_;  // the control's widget
  QColor drawn_color_;
  QWidget* client_;  // held by the window
  int pixels_per_inch_ = 96;
  int text_height_ = 13;
  // The scale the layout is at, as ChangeScale's m and d (1 / 1: as loaded).
  std::pair<int, int> scale_{1, 1};
  bool prepared_ = false, placed_ = false;
  bool frame_requested_ = false;
  // On X11: the frame extents the client area was sized for (none: not known before the map).
  std::optional<QMargins> frame_used_;
  // Xinerama's head 0 in device pixels, from the toolkit's one screen's corner, where the toolkit
  // has no screen of its own for each head (x11::XineramaFirstHead).
  std::optional<QPoint> first_head_;
  // What a new frame from the window manager does to the window (FrameExtentsChanged): while it
  // starts, whether it has been sized for a frame it sat in; after a change of ratio, the
  // frame's top-left corner that it keeps (device pixels) and where the client area's corner
  // lies from it in each frame it has had since.
  enum class FrameFollow { kStart, kRatio, kNone };
  FrameFollow frame_follow_ = FrameFollow::kStart;
  bool framed_fit_ = false;
  QPoint ratio_corner_;
  std::vector<QPoint> ratio_offsets_;
  Notices notices_;

  friend class ClientArea;
  friend class FormWindow;
};

}  // namespace vcl
