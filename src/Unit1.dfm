// The stored layout of TForm1: positions and sizes in pixels at 96 pixels per inch; the
// window's bounds are its outer frame, the controls' are in its client area. As stored forms
// do, it holds what differs from the classes' defaults (a font of its own is stored whole).
object Form1: TForm1
  Left = 221
  Top = 139
  Width = 503
  Height = 373
  Caption = 'Пример 1. Расчет силы тока на участке цепи по закону Ома.'
  Color = clInfoBk
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 80
    Top = 40
    Width = 195
    Height = 24
    Caption = 'Напряжение, U, (В):'
    FocusControl = Edit1
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clMaroon
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label2: TLabel
    Left = 80
    Top = 128
    Width = 245
    Height = 24
    Caption = 'Сопротивление, R, (Ом):'
    FocusControl = Edit2
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clMaroon
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label3: TLabel
    Left = 40
    Top = 216
    Width = 228
    Height = 24
    Caption = 'Ответ: Сила тока, I (A) = '
    Font.Charset = RUSSIAN_CHARSET
    Font.Color = clFuchsia
    Font.Height = -19
    Font.Name = 'Trebuchet MS'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label4: TLabel
    Left = 272
    Top = 216
    Width = 21
    Height = 24
    Caption = '...'
    Font.Charset = RUSSIAN_CHARSET
    Font.Color = clFuchsia
    Font.Height = -19
    Font.Name = 'Trebuchet MS'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Edit1: TEdit
    Left = 80
    Top = 72
    Width = 137
    Height = 32
    Color = clYellow
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clTeal
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsItalic]
    ParentFont = False
    TabOrder = 0
    Text = '220'
  end
  object Edit2: TEdit
    Left = 80
    Top = 160
    Width = 137
    Height = 32
    Color = clYellow
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clTeal
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsItalic]
    ParentFont = False
    TabOrder = 1
    Text = '100'
  end
  object Button1: TButton
    Left = 88
    Top = 264
    Width = 97
    Height = 49
    Caption = 'Расчет'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clGreen
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 2
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 208
    Top = 264
    Width = 97
    Height = 49
    Caption = 'Выход'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clGreen
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 3
    OnClick = Button2Click
  end
end
