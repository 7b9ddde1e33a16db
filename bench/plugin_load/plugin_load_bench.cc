// Loading the plug-in as the agent does: dlopen (now, local), dlsym of the
// three entry points, dlclose, each sample in a fresh process (the program
// runs itself again per sample, so nothing of an earlier load stays mapped).
// The peer is the same for a plug-in with the same three exports and
// nothing else, measured in the same run, interleaved.
//
// The agent loads plug-ins through its plug-in framework, so a process that
// loads oracle.so always holds the framework and the agent's client
// libraries (here their stand-ins: the framework library, the client
// library with its vault session, and what they need: OpenSSL, zlib). Goal:
// the median load of oracle.so in such a process under 10 ms, with its
// ratio to the trivial plug-in's load in the same kind of process.
// Printed with it: the same load in a bare process (the libraries it needs
// loaded with it) against the trivial plug-in; the load of a plug-in that
// only needs the same outside libraries (protobuf, the SOAP runtime,
// OpenSSL, libacl, zlib), in both kinds of process, which is what those
// libraries alone cost; the load once all its libraries are loaded; the
// page faults, the size, the exported symbols and the needed libraries.
// One summary line; exits 1 when missed.
//
//   plugin_load_bench [ORACLE.so [TRIVIAL.so]]
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/goal.h"

namespace {

constexpr int kSamples = 31;
constexpr double kGoalMs = 10.0;
constexpr const char* kEntryPoints[] = {"getFactory2", "checkPluginVersion", "getPluginVersion"};

struct Sample {
  double ms = -1;
  long faults = -1;
};

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The agent's own libraries (stand-ins), loaded as a program that links
// them has them: in the global scope.
constexpr const char* kAgentLibraries[] = {FRAMEWORK_SO, VAULT_SESSION_SO};

// In the child: the libraries named after the plug-in are loaded first,
// untimed (one that cannot load alone is left to the plug-in's own load);
// in an agent process the agent's libraries before them, which must load;
// then one load of the plug-in, printed as "<ms> <faults>". Status 1 when
// the plug-in does not load or lacks an entry point.
int LoadOnce(bool inAgent, const char* path, char** preload, int preloads) {
  for (const char* library : kAgentLibraries) {
    if (inAgent && !dlopen(library, RTLD_NOW | RTLD_GLOBAL)) {
      std::fprintf(stderr, "plugin_load_bench: %s\n", dlerror());
      return 1;
    }
  }
  for (int i = 0; i < preloads; ++i) dlopen(preload[i], RTLD_NOW | RTLD_GLOBAL);
  const long faults = MinorFaults();
  const double start = NowMs();
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "plugin_load_bench: %s\n", dlerror());
    return 1;
  }
  for (const char* name : kEntryPoints) {
    if (!dlsym(handle, name)) {
      std::fprintf(stderr, "plugin_load_bench: %s does not export %s\n", path, name);
      return 1;
    }
  }
  dlclose(handle);
  const double ms = NowMs() - start;
  std::printf("%.6f %ld\n", ms, MinorFaults() - faults);
  return 0;
}

// The files of the objects loaded in this process, in load order.
std::vector<std::string> LoadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// In the child: the files of the libraries that loading the plug-in brings
// in, one a line, those needed by others first.
int ListLibraries(const char* path) {
  const std::vector<std::string> before = LoadedObjects();
  if (!dlopen(path, RTLD_NOW | RTLD_LOCAL)) return 1;
  const std::vector<std::string> after = LoadedObjects();
  for (auto it = after.rbegin(); it != after.rend(); ++it)
    if (!it->empty() && *it != path && std::find(before.begin(), before.end(), *it) == before.end())
      std::printf("%s\n", it->c_str());
  return 0;
}

// Runs this program again with the arguments; its standard output, empty
// when it failed.
std::string RunChild(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("plugin_load_bench")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

// Where a sample runs: a process that holds only this program, or one that
// holds the agent's libraries too.
enum class Process { kBare, kAgent };

// One load of the plug-in in a new process, after the given libraries.
Sample Measure(const char* path, Process process = Process::kBare, const std::vector<std::string>& preload = {}) {
  std::vector<std::string> args{process == Process::kAgent ? "--load-in-agent" : "--load-once", path};
  args.insert(args.end(), preload.begin(), preload.end());
  Sample s;
  if (std::sscanf(RunChild(args).c_str(), "%lf %ld", &s.ms, &s.faults) != 2) return Sample{};
  return s;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What the file offers the loader: its size, the defined dynamic symbols
// and the libraries it needs.
struct ElfFacts {
  size_t bytes = 0;
  size_t exported = 0;
  std::vector<std::string> needed;
  bool ok = false;
};

ElfFacts ReadElf(const char* path) {
  ElfFacts f;
  std::ifstream in(path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  f.bytes = image.size();
  if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0 || image[EI_CLASS] != ELFCLASS64)
    return f;
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shoff + size_t{eh.e_shnum} * sizeof(Elf64_Shdr) > image.size())
    return f;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), image.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
  auto inside = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size <= image.size(); };
  for (const Elf64_Shdr& s : sections) {
    if (!inside(s) || s.sh_entsize == 0) continue;
    if (s.sh_type == SHT_DYNSYM) {
      for (size_t i = 1; i < s.sh_size / sizeof(Elf64_Sym); ++i) {
        Elf64_Sym sym;
        std::memcpy(&sym, image.data() + s.sh_offset + i * sizeof sym, sizeof sym);
        if (sym.st_shndx != SHN_UNDEF) ++f.exported;
      }
    } else if (s.sh_type == SHT_DYNAMIC && s.sh_link < sections.size() && inside(sections[s.sh_link])) {
      const Elf64_Shdr& names = sections[s.sh_link];
      for (size_t i = 0; i < s.sh_size / sizeof(Elf64_Dyn); ++i) {
        Elf64_Dyn d;
        std::memcpy(&d, image.data() + s.sh_offset + i * sizeof d, sizeof d);
        if (d.d_tag == DT_NEEDED && d.d_un.d_val < names.sh_size)
          f.needed.emplace_back(image.c_str() + names.sh_offset + d.d_un.d_val);
      }
    }
  }
  f.ok = true;
  return f;
}

// The samples of one kind of load.
struct Series {
  explicit Series(const char* name) : what(name) {}

  const char* what;
  std::vector<double> ms;
  std::vector<long> faults;

  double MedianMs() const { return Median(ms); }
  long MedianFaults() const { return Median(faults); }
  void Print() const {
    std::printf("%s: median %.3f ms (min %.3f, max %.3f), %ld page faults\n", what, MedianMs(),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), MedianFaults());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--load-once") == 0) return LoadOnce(false, argv[2], argv + 3, argc - 3);
  if (argc >= 3 && std::strcmp(argv[1], "--load-in-agent") == 0) return LoadOnce(true, argv[2], argv + 3, argc - 3);
  if (argc == 3 && std::strcmp(argv[1], "--list-libraries") == 0) return ListLibraries(argv[2]);
  const char* oracle = argc > 1 ? argv[1] : ORACLE_SO;
  const char* trivial = argc > 2 ? argv[2] : TRIVIAL_SO;

  BenchGoals goals("plugin_load");
  // The libraries the plug-in brings in: all of them loaded before is the
  // floor of its own load.
  std::vector<std::string> libraries;
  std::istringstream list(RunChild({"--list-libraries", oracle}));
  for (std::string line; std::getline(list, line);) libraries.push_back(line);
  // A first load of each outside the samples brings the files into the
  // page cache, as they are on an agent that has run before.
  Measure(oracle);
  Measure(trivial);
  Measure(OUTSIDE_SO);
  Series inAgent{"oracle.so in an agent process"}, trivialInAgent{"trivial plug-in in an agent process"},
      alone{"oracle.so in a bare process"}, peer{"trivial plug-in in a bare process"},
      outside{"outside libraries alone in a bare process"}, outsideInAgent{"outside libraries alone in an agent process"},
      after{"oracle.so after its libraries"};
  for (int i = 0; i < kSamples; ++i) {
    const std::pair<Series*, Sample> samples[] = {
        {&inAgent, Measure(oracle, Process::kAgent)},
        {&trivialInAgent, Measure(trivial, Process::kAgent)},
        {&outsideInAgent, Measure(OUTSIDE_SO, Process::kAgent)},
        {&alone, Measure(oracle)},
        {&peer, Measure(trivial)},
        {&outside, Measure(OUTSIDE_SO)},
        {&after, Measure(oracle, Process::kBare, libraries)}};
    for (auto [series, sample] : samples) {
      if (libraries.empty() || sample.ms < 0) {
        std::fprintf(stderr, "plugin_load_bench: a load failed (%s)\n", series->what);
        goals.Missing("oracle.so load");
        return goals.Finish();
      }
      series->ms.push_back(sample.ms);
      series->faults.push_back(sample.faults);
    }
  }
  for (const Series* s : {&inAgent, &trivialInAgent, &outsideInAgent, &alone, &peer, &outside, &after}) s->Print();
  const ElfFacts facts = ReadElf(oracle);
  if (facts.ok) {
    std::string needed;
    for (const std::string& n : facts.needed) needed += (needed.empty() ? "" : " ") + n;
    std::printf("oracle.so: %zu bytes, %zu exported symbols, %zu needed libraries: %s\n", facts.bytes,
                facts.exported, facts.needed.size(), needed.c_str());
  }

  goals.AtMost("oracle.so load ms in an agent process", inAgent.MedianMs(), kGoalMs);
  char text[512];
  std::snprintf(text, sizeof text,
                "%.1f times the trivial plug-in's %.3f ms there; %ld page faults against %ld; the outside libraries "
                "alone there %.3f ms (%.2f of it)",
                inAgent.MedianMs() / trivialInAgent.MedianMs(), trivialInAgent.MedianMs(), inAgent.MedianFaults(),
                trivialInAgent.MedianFaults(), outsideInAgent.MedianMs(), outsideInAgent.MedianMs() / inAgent.MedianMs());
  goals.Note(text);
  std::snprintf(text, sizeof text,
                "in a bare process %.3f ms (%.1f times the trivial plug-in's %.3f ms), %ld page faults; the outside "
                "libraries alone %.3f ms (%.2f of it), %ld page faults",
                alone.MedianMs(), alone.MedianMs() / peer.MedianMs(), peer.MedianMs(), alone.MedianFaults(),
                outside.MedianMs(), outside.MedianMs() / alone.MedianMs(), outside.MedianFaults());
  goals.Note(text);
  std::snprintf(text, sizeof text, "after its %zu libraries %.3f ms (%.1f times), %ld page faults", libraries.size(),
                after.MedianMs(), after.MedianMs() / peer.MedianMs(), after.MedianFaults());
  goals.Note(text);
  if (facts.ok) {
    std::snprintf(text, sizeof text, "%.1f MB, %zu exported symbols, %zu needed libraries", facts.bytes / 1e6,
                  facts.exported, facts.needed.size());
    goals.Note(text);
  }
  return goals.Finish();
}
