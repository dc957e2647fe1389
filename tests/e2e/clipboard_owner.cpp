// Owns the X11 clipboard with a text of the given number of characters ("7777…") for as long
// as it runs, and says "owned" on standard output once it does: a program that a user copied
// a long text from.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CHARACTERS\n", argv[0]);
    return 2;
  }
  const auto length = static_cast<qsizetype>(std::strtoll(argv[1], nullptr, 10));
  QGuiApplication app(argc, argv);
  QGuiApplication::clipboard()->setText(QString(length, QLatin1Char('7')), QClipboard::Clipboard);
  std::printf("owned\n");
  std::fflush(stdout);
  return app.exec();
}
