// Prints, one "name value" line each, Qt's version, the style and the palette colours that Qt gives
// a program started in the same environment (platform, platform theme, style), for the screenshot
// check.
#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QToolTip>

#include <cstdio>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QPalette palette = QApplication::palette();
  std::printf("qt %s\n", qVersion());
  std::printf("style %s\n", qPrintable(QApplication::style()->name()));
  std::printf("ToolTipBase %s\n", qPrintable(palette.color(QPalette::ToolTipBase).name()));
  std::printf("ToolTipText %s\n", qPrintable(palette.color(QPalette::ToolTipText).name()));
  std::printf("WindowText %s\n", qPrintable(palette.color(QPalette::WindowText).name()));
  std::printf("Window %s\n", qPrintable(palette.color(QPalette::Window).name()));
  std::printf("Base %s\n", qPrintable(palette.color(QPalette::Base).name()));
  std::printf("Text %s\n", qPrintable(palette.color(QPalette::Text).name()));
  std::printf("Button %s\n", qPrintable(palette.color(QPalette::Button).name()));
  std::printf("ButtonText %s\n", qPrintable(palette.color(QPalette::ButtonText).name()));
  std::printf("Highlight %s\n", qPrintable(palette.color(QPalette::Highlight).name()));
  std::printf("HighlightedText %s\n", qPrintable(palette.color(QPalette::HighlightedText).name()));
  std::printf("TooltipPaletteBase %s\n",
              qPrintable(QToolTip::palette().color(QPalette::ToolTipBase).name()));
  return 0;
}
