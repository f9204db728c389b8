// Builds a desk document from BMP page files, as the desk's Import does, adding a
// 256-colour copy after each page named with --256, as the desk's Copy in 256
// Colours does.
//   make_document FOLDER.dc PAGE.bmp [--256] PAGE.bmp [--256] ...
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "hosts/desk/document.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_document FOLDER.dc PAGE.bmp [--256] ...\n");
    return 2;
  }
  std::string error;
  const std::unique_ptr<desk::Document> document = desk::Document::open(argv[1], true, error);
  if (!document) {
    std::fprintf(stderr, "make_document: %s\n", error.c_str());
    return 1;
  }
  int last = -1;
  for (int i = 2; i < argc; ++i) {
    std::optional<int> added;
    if (std::strcmp(argv[i], "--256") == 0) {
      added = document->copyPageIn256Colours(last, nullptr);
    } else {
      bool cancelled = false;
      added = document->importPage(argv[i], nullptr, cancelled);
    }
    if (!added) {
      std::fprintf(stderr, "make_document: %s could not be added\n", argv[i]);
      return 1;
    }
    last = *added;
  }
  return 0;
}
