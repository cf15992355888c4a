// Prints what requests of the embedded page cost: decompression of the
// largest Brotli stream against the brotli command on the same stream, and
// the time and peak memory of one request for the largest file, which is
// media stored as it is on the real page.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_server.h"

extern char** environ;

namespace {

constexpr int kRuns = 15;

double median_ms(const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs `brotli -d -c <stream>` with its output sent to `output`.
bool brotli_decompress(const std::string& stream, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  char* argv[] = {const_cast<char*>("brotli"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                  const_cast<char*>(stream.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "brotli", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// The growth of the peak resident size during one request, measured in a
// fresh child so no earlier allocation is reused; the stream's own pages are
// made resident first, since they belong to the executable, not the request.
long request_peak_kib(const AssetEntry& entry, const std::string& url) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    volatile unsigned sum = 0;
    for (std::uint8_t byte : entry.stream) sum = sum + byte;
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak from here
    const long before = status_kib("VmRSS:");
    const AssetResponse response = serve_asset(url);
    long grown = status_kib("VmHWM:") - before;
    if (response.status != 200) grown = -1;
    if (write(pipe_ends[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  close(pipe_ends[1]);
  long grown = -1;
  if (read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return grown;
}

// The largest entry that `wanted` accepts, or null.
const AssetEntry* largest(AssetBundle bundle,
                          const std::function<bool(const AssetEntry&)>& wanted) {
  const AssetEntry* found = nullptr;
  for (const AssetEntry& entry : bundle) {
    if (wanted(entry) && (!found || entry.original_size > found->original_size)) {
      found = &entry;
    }
  }
  return found;
}

std::string url_of(const AssetEntry& entry) {
  return std::string(kPageOrigin) + std::string(entry.key);
}

void print_entry(const char* what, const AssetEntry& entry) {
  std::printf("%s: %.*s, %zu bytes stored, %zu bytes served\n", what,
              static_cast<int>(entry.key.size()), entry.key.data(), entry.stream.size(),
              entry.original_size);
}

// Our decoder against the reference command on the same stream.
bool compare_decoders(AssetBundle bundle, const AssetEntry& entry) {
  print_entry("largest Brotli stream", entry);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("talvo_asset_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string stream = (dir / "stream.br").string();
  const std::string decoded = (dir / "decoded").string();
  std::ofstream(stream, std::ios::binary)
      .write(reinterpret_cast<const char*>(entry.stream.data()),
             static_cast<std::streamsize>(entry.stream.size()));

  // Both decoders must give the same bytes before their times mean anything.
  const std::optional<AssetBytes> ours = find_asset(bundle, entry.key);
  const bool cli_ok = brotli_decompress(stream, decoded.c_str());
  std::ifstream in(decoded, std::ios::binary);
  const std::vector<std::uint8_t> theirs{std::istreambuf_iterator<char>(in), {}};
  if (!cli_ok || !ours || !std::ranges::equal(ours->view(), theirs)) {
    std::fprintf(stderr, "asset_bench: the two decoders disagree\n");
    std::filesystem::remove_all(dir);
    return false;
  }

  const double find_ms = median_ms([&] { (void)find_asset(bundle, entry.key); });
  const double serve_ms = median_ms([&] { (void)serve_asset(url_of(entry)); });
  const double cli_ms = median_ms([&] { brotli_decompress(stream, "/dev/null"); });
  std::filesystem::remove_all(dir);

  std::printf("  decompress (find_asset), median of %d: %.2f ms\n", kRuns, find_ms);
  std::printf("  whole request (serve_asset), median of %d: %.2f ms\n", kRuns, serve_ms);
  std::printf("  brotli -d on the same stream, median of %d: %.2f ms\n", kRuns, cli_ms);
  std::printf("  ratio find_asset / brotli -d: %.2fx (goal: within 1.2x)\n", find_ms / cli_ms);
  std::printf("  ratio serve_asset / brotli -d: %.2fx\n", serve_ms / cli_ms);
  return true;
}

void measure_request(const AssetEntry& entry) {
  print_entry("largest file", entry);
  const long peak_kib = request_peak_kib(entry, url_of(entry));
  const double serve_ms = median_ms([&] { (void)serve_asset(url_of(entry)); });
  std::printf("  stored %s\n",
              entry.storage == AssetStorage::as_is ? "as it is" : "as a Brotli stream");
  std::printf("  whole request (serve_asset), median of %d: %.2f ms\n", kRuns, serve_ms);
  std::printf("  peak memory of one request: %.1f MiB for a %.1f MiB file (%.2fx)\n",
              peak_kib / 1024.0, entry.original_size / 1048576.0,
              peak_kib * 1024.0 / static_cast<double>(entry.original_size));
}

}  // namespace

int main() {
  const AssetBundle bundle = embedded_bundle();
  if (bundle.empty()) {
    std::fprintf(stderr, "asset_bench: the embedded page is empty\n");
    return 1;
  }
  const AssetEntry* stream =
      largest(bundle, [](const AssetEntry& e) { return e.storage == AssetStorage::brotli; });
  if (stream && !compare_decoders(bundle, *stream)) return 1;
  measure_request(*largest(bundle, [](const AssetEntry&) { return true; }));
  return 0;
}
