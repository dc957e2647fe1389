// Whether the way to the screen readers answers: the session bus, the accessibility bus that
// it names and the AT-SPI registry on that bus. The toolkit's accessibility bridge waits on
// each of them, on the thread that runs the window, for up to 25 s a call; the probe asks them
// the same things with a short bound, while the toolkit starts.
#pragma once

#include <future>
#include <optional>
#include <string>

namespace vcl::accessibility_path {

class Probe {
 public:
  // Starts asking, on a thread of its own.
  Probe();
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Called once the toolkit's application object exists and before anything has used the
  // toolkit's accessibility. Waits for the answers (never longer than the bound from the
  // probe's start); where one did not come, starts the toolkit's bridge with no bus to reach,
  // so that it never waits and no screen reader sees the program in this run, and gives what
  // did not answer. Nothing when the way answers, or is not there at all (which the bridge
  // finds out at once by itself).
  std::optional<std::string> KeepBridgeOffIfSilent();

 private:
  std::future<std::optional<std::string>> silent_;
};

}  // namespace vcl::accessibility_path
