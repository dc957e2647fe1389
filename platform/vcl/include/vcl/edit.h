// The single-line entry field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vcl/controls.h"

class QLineEdit;

namespace vcl {

// A single-line entry field with a sunken border and no length limit. Its whole text is
// selected when it takes the focus other than by a mouse click; its height follows its font:
// the font's line height plus eight thin borders (a pixel each at the stored scale, and in
// proportion at another), where a look-alike draws the font its line height scaled to the one
// that the stored height gives.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);

  std::string Text() const;  // UTF-8
  void SetText(std::string_view text);

  void ReadProperty(const LayoutProperty& property) override;
  void Loaded() override;
  void ChangeScale(int m, int d) override;

 protected:
  void AdjustSize() override;
  void ApplyColors() override;
  bool ShowsTypedText() const override { return true; }

 private:
  QLineEdit* edit_;
  // Around the text line: the sunken border and its margins, eight times the thin border (one
  // pixel at the stored scale); and that at the layout's scale.
  static constexpr int kAroundLine = 8;
  int around_line_ = kAroundLine;
  std::optional<qreal> line_fit_;
  // The stored text, set once the stored font is in place: set before, it would be laid out
  // in the toolkit's default font first, which the field never shows.
  std::optional<std::string> stored_text_;
};

}  // namespace vcl
