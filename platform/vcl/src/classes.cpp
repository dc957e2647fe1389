#include "vcl/classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace vcl {

TObject::~TObject() = default;

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) std::erase(owner_->components_, this);
}

void TComponent::DestroyComponents() {
  // Last created first, so a control goes before anything created ahead of it.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* component : components_) {
    if (component->Name() == name) return component;
  }
  return nullptr;
}

ELayoutError::ELayoutError(const std::string& message, const void* address)
    : rtl::Exception(message), address_(address) {}
// Out-of-line destructors anchor each class's vtable in this one file.
ELayoutError::~ELayoutError() = default;
EReadError::~EReadError() = default;
EResNotFound::~EResNotFound() = default;

// Not inlined, so that the return address is the reader's code that gave up.
__attribute__((noinline)) void RaiseReadError(const std::string& message) {
  throw EReadError(message, __builtin_extract_return_addr(__builtin_return_address(0)));
}

std::string ExceptionClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
  std::free(demangled);
  // Without the namespace: the class as the user knows it.
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

}  // namespace vcl
