// lngc: compiles a catalog source into a ".lng" language catalog, or dumps a
// catalog back in source form.
//
//   lngc SOURCE OUTPUT.lng
//   lngc --dump CATALOG.lng
//
// Exit status: 0 done, 1 failure, 2 bad command line.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/lngc/catalog_source.h"

int main(int argc, char** argv) {
  std::string error;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: lngc SOURCE OUTPUT.lng     compiles a catalog source\n"
                 "       lngc --dump CATALOG.lng    prints a catalog in source form\n";
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    std::string text;
    if (!lngc::DumpCatalog(argv[2], text, error)) {
      std::cerr << "lngc: " << error << "\n";
      return 1;
    }
    std::cout << text;
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::cerr << "usage: lngc SOURCE OUTPUT.lng | lngc --dump CATALOG.lng\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "lngc: cannot read " << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  lngc::CatalogSource source;
  if (!lngc::ParseSource(in, source, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  if (!lngc::WriteCatalog(source, argv[2], error)) {
    std::cerr << "lngc: " << error << "\n";
    return 1;
  }
  return 0;
}
