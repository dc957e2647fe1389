// Failures of the runtime: every failure is an exception derived from rtl::Exception.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Base of every failure that the runtime raises.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override;
};

// A text that is not a number in the accepted form, or a number beyond the 80-bit range.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

// The arithmetic failures that the floating-point settings leave unmasked.
class EMathError : public Exception {
 public:
  using Exception::Exception;
  ~EMathError() override;
};

class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
  ~EInvalidOp() override;
};

class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
  ~EZeroDivide() override;
};

class EOverflow : public EMathError {
 public:
  using EMathError::EMathError;
  ~EOverflow() override;
};

}  // namespace rtl
