/*
 * Converts text between code pages through iconv, with the system code page as a mutex-guarded
 * global name; Convert throws std::invalid_argument for an unknown code page or any failed
 * conversion.
 */
#include "platform/ccl/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace qvccl {

Encoding::CodePage Encoding::s_toCodePage;

namespace {
std::mutex g_mutex;
std::string g_systemCodePage;
}  // namespace

void Encoding::SetSystemCodePage(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_systemCodePage = name;
}

std::string Encoding::SystemCodePage() {
  std::lock_guard<std::mutex> guard(g_mutex);
  // A name set through SetSystemCodePage wins, then a non-empty AGENT_SYSTEM_CODEPAGE, then
  // ISO-8859-1.
  if (!g_systemCodePage.empty()) return g_systemCodePage;
  const char* env = std::getenv("AGENT_SYSTEM_CODEPAGE");
  return env != nullptr && *env != '\0' ? env : "ISO-8859-1";
}

std::string Encoding::Convert(const std::string& text, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("unknown code page " + from + " or " + to);
  std::string out;
  // iconv takes a non-const char**, so the input is copied into a writable string.
  std::string input = text;
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  for (;;) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    // A null input at the end writes out any shift state.
    size_t r = inLeft > 0 ? iconv(cd, &in, &inLeft, &o, &outLeft) : iconv(cd, nullptr, nullptr, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG means the buffer filled; its output is already appended, so the call repeats with an
      // empty buffer.
      if (errno == E2BIG) continue;
      iconv_close(cd);
      throw std::invalid_argument("text cannot be converted from " + from + " to " + to);
    }
    // Ends once the input is used up and a call wrote nothing; a call that still produced output
    // is followed by another, with null input once the input is gone.
    if (inLeft == 0 && r != static_cast<size_t>(-1) && o == buffer) break;
  }
  iconv_close(cd);
  return out;
}

std::string Encoding::ToUtf8(const std::string& local) { return Convert(local, SystemCodePage(), "UTF-8"); }

std::string Encoding::FromUtf8(const std::string& utf8) { return Convert(utf8, "UTF-8", SystemCodePage()); }

}  // namespace qvccl
