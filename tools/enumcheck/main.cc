// enumcheck: reads texts as one enumeration type would, so that any row of
// the tables can be checked by hand.
//
//   enumcheck --list            every type with its unknown value and list bound
//   enumcheck TYPE              the type's table
//   enumcheck TYPE TEXT...      per text: value, whether it is known, spelling
#include <cstdio>
#include <string>
#include <string_view>

#include "enums/enum_registry.h"

namespace {

// The text as a C string literal would show it, so blanks and odd bytes show.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

constexpr const char* kUsage =
    "usage: enumcheck --list            every type with its unknown value and list bound\n"
    "       enumcheck TYPE [TEXT...]    the type's table, or per text: value, known or not, spelling\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void print_table(const enums::TypeInfo& t) {
  std::printf("%.*s: unknown value %d (prints %s); list bound %d\n", static_cast<int>(t.name.size()),
              t.name.data(), t.unknown_value, quoted(t.to_str(t.unknown_value)).c_str(), t.list_bound);
  for (const enums::Entry& e : t.entries) {
    std::printf("%s%d\t%s\n", e.alias ? "  also " : "", e.value, quoted(e.text).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first.size() > 1 && first[0] == '-' && first != "--list") {
    std::fprintf(stderr, "enumcheck: unknown option %s (see enumcheck --help)\n", argv[1]);
    return 2;
  }
  if (first == "--list" && argc > 2) return usage();
  if (first == "--list") {
    for (const enums::TypeInfo* t : enums::all_types()) {
      std::printf("%.*s\t%d\t%d\n", static_cast<int>(t->name.size()), t->name.data(), t->unknown_value,
                  t->list_bound);
    }
    return 0;
  }
  const enums::TypeInfo* type = enums::find_type(first);
  if (!type) {
    std::fprintf(stderr, "enumcheck: no enumeration type named \"%s\" (see enumcheck --list)\n", argv[1]);
    return 1;
  }
  if (argc == 2) {
    print_table(*type);
    return 0;
  }
  for (int i = 2; i < argc; ++i) {
    std::string text = argv[i];
    std::printf("%s\t%d\t%s\t%s\n", quoted(text).c_str(), type->to_value(text),
                type->is_known_value(text) ? "known" : "not known", type->normalize(text).c_str());
  }
  return 0;
}
