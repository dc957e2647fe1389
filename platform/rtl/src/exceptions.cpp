#include "rtl/exceptions.h"

namespace rtl {

// Out-of-line destructors anchor each class's vtable in this one file.
Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EMathError::~EMathError() = default;
EInvalidOp::~EInvalidOp() = default;
EZeroDivide::~EZeroDivide() = default;
EOverflow::~EOverflow() = default;

}  // namespace rtl
