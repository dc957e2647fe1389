// The object model of the window layer: objects, components with names and owners, notify
// events, and the failures of reading a stored layout.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace vcl {

// Root of every class of the layer.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
};

// An event handler of the notify form: one argument, the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component has a name and an owner. The owner holds the components it owns, and frees them,
// last created first, when it is destroyed: these owners form the one tree that frees the
// layer's objects (a control frees its widget with itself). A component destroyed earlier leaves
// its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  TComponent* Owner() const { return owner_; }

  // Owned components in creation order.
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

 protected:
  // Frees the owned components, last created first. ~TComponent does it last of all; a class
  // whose own members must outlive the components it owns (a control's widget, the toolkit's
  // application object) calls it first thing in its destructor.
  void DestroyComponents();

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
};

// A fault of the stored layout, found while the program starts: carries the code address where
// reading stopped, which the start-up error box shows. Caught as one; each kind keeps its own
// class name, which the box shows too.
class ELayoutError : public rtl::Exception {
 public:
  ELayoutError(const std::string& message, const void* address);
  ~ELayoutError() override;
  const void* Address() const { return address_; }

 private:
  const void* address_;
};

// A stored layout that cannot be read: wrong syntax, an unknown class or property, a value of
// the wrong kind.
class EReadError : public ELayoutError {
 public:
  using ELayoutError::ELayoutError;
  ~EReadError() override;
};

// A stored layout resource that does not exist.
class EResNotFound : public ELayoutError {
 public:
  using ELayoutError::ELayoutError;
  ~EResNotFound() override;
};

// Throws EReadError with the caller's return address as the code address.
[[noreturn]] void RaiseReadError(const std::string& message);

// The short class name of a failure for messages: "EReadError", "EConvertError".
std::string ExceptionClassName(const std::exception& e);

}  // namespace vcl
