#include "locale_separator.h"
#include "locale_source.h"

namespace regional {
namespace {

// The locale variables of the process: a session whose desktop keeps no numeric locale of its
// own that this program can read (none named, Xfce, Cinnamon, MATE...) goes by them alone.
class ProcessSource final : public LocaleSource {
 public:
  void Watch(std::function<void()> /*changed*/) override {}  // the environment never changes
  std::optional<std::string> Read() override { return ProcessNumericLocale(); }
};

}  // namespace

std::unique_ptr<LocaleSource> MakeProcessSource() { return std::make_unique<ProcessSource>(); }

}  // namespace regional
