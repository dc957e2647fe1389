// A stored layout that cannot be read: a property that no window has.
object Form1: TForm1
  Left = 221
  Top = 139
  Colour = clInfoBk
end
