// The main window: the voltage and resistance fields, the result line and the two buttons.
#pragma once

#include "vcl/forms.h"
#include "vcl/stdctrls.h"

class TForm1 : public vcl::TForm {
 public:
  vcl::TEdit* Edit1 = nullptr;      // the voltage U
  vcl::TEdit* Edit2 = nullptr;      // the resistance R
  vcl::TLabel* Label1 = nullptr;    // caption of the voltage field
  vcl::TLabel* Label2 = nullptr;    // caption of the resistance field
  vcl::TLabel* Label3 = nullptr;    // text in front of the result
  vcl::TLabel* Label4 = nullptr;    // the result: the current, or the error text
  vcl::TButton* Button1 = nullptr;  // "Расчет"
  vcl::TButton* Button2 = nullptr;  // "Выход"

  // "Выход": closes the window, as its close box does.
  void Button2Click(vcl::TObject* Sender);
  // "Расчет": the calculate command.
  void Button1Click(vcl::TObject* Sender);

  // Creates the window from its stored layout TFORM1.
  explicit TForm1(vcl::TComponent* AOwner);
};

// The one main window, set by start-up.
extern TForm1* Form1;
