/*
 * Links the main window's controls to the calculation: the constructor passes on names paired with
 * control fields and click handlers, and a calculate click lends the form to the command through a
 * short-lived view.
 */
#include "Unit1.h"

#include <string>
#include <string_view>

#include "current_calculation.h"

TForm1* Form1 = nullptr;

namespace {

// What the calculate command reads and writes: the two fields' texts and the result's caption.
class Form1View final : public ohm::CurrentCalculationView {
 public:
  explicit Form1View(TForm1& form) : form_(form) {}
  std::string VoltageText() const override { return form_.Edit1->Text(); }
  std::string ResistanceText() const override { return form_.Edit2->Text(); }
  void SetResultText(std::string_view text) override { form_.Label4->SetCaption(text); }

 private:
  // Borrowed, not owned; Edit1, Edit2 and Label4 must be set before any call, as the view doesn't
  // check for null.
  TForm1& form_;
};

}  // namespace

TForm1::TForm1(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
  InitInheritedComponent(
      {"TForm1",
       {Field("Edit1", Edit1), Field("Edit2", Edit2), Field("Label1", Label1),
        Field("Label2", Label2), Field("Label3", Label3), Field("Label4", Label4),
        Field("Button1", Button1), Field("Button2", Button2)},
       {Method("Button2Click", this, &TForm1::Button2Click),
        Method("Button1Click", this, &TForm1::Button1Click)}});
}

void TForm1::Button2Click(vcl::TObject* /*Sender*/) { Close(); }

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
  // A stack object suffices, since the command keeps no reference after returning.
  Form1View view(*this);
  ohm::CalculateCurrent(view);
}
