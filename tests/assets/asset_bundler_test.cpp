// The build step run as the build runs it, on a page directory of the test's
// own, including runs that fail half-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "assets/asset_bundle.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string incompressible(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class AssetBundlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(page);
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs the build step; `file_size_limit` (in 512-byte blocks) makes writes
  // of larger files fail, the way a full disk would.
  int bundle(int file_size_limit = 0) {
    std::string command = "'" + std::string(TALVO_ASSET_BUNDLER) + "' '" + page.string() + "' '" +
                          out.string() + "' embedded_bundle 2>'" + (root / "stderr").string() + "'";
    if (file_size_limit != 0) {
      command = "ulimit -f " + std::to_string(file_size_limit) + "; exec " + command;
    }
    return std::system(command.c_str());
  }

  // What the generated table would embed under `key`, decompressed, and
  // how it is stored.
  struct Embedded {
    std::string bytes;
    AssetStorage storage = AssetStorage::brotli;
  };
  Embedded embedded_entry(const std::string& key) {
    const std::string source = read_text(out / "bundle.cpp");
    std::vector<std::string> streams;
    const std::regex incbin(R"(\.incbin \\"([^\\]+)\\")");
    for (std::sregex_iterator it(source.begin(), source.end(), incbin), end; it != end; ++it) {
      streams.push_back((*it)[1]);
    }
    const std::regex row(
        "\\{\"([^\"]+)\", \\{talvo_embedded_bundle_([0-9]+), [0-9]+\\}, [0-9]+, "
        "AssetStorage::(as_is|brotli)\\}");
    for (std::sregex_iterator it(source.begin(), source.end(), row), end; it != end; ++it) {
      if ((*it)[1] != key) continue;
      // .incbin names the stream inside the output's streams folder.
      const std::string stream = read_text(out / "streams" / streams.at(std::stoul((*it)[2])));
      const AssetStorage storage = (*it)[3] == "as_is" ? AssetStorage::as_is : AssetStorage::brotli;
      const AssetEntry entry{
          key, {reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}, 0, storage};
      const auto bytes = find_asset(AssetBundle(&entry, 1), key);
      if (!bytes) return {"(does not decode)", storage};
      return {std::string(bytes->view().begin(), bytes->view().end()), storage};
    }
    return {"(absent)"};
  }
  std::string embedded(const std::string& key) { return embedded_entry(key).bytes; }

  const fs::path root =
      fs::path(testing::TempDir()) / ("talvo_bundler_" + std::to_string(getpid()));
  const fs::path page = root / "page";
  const fs::path out = root / "out";
};

TEST_F(AssetBundlerTest, EmbedsEveryFileAsItIsNow) {
  write_text(page / "a.txt", "first");
  ASSERT_EQ(bundle(), 0);
  EXPECT_EQ(embedded("/a.txt"), "first");
  write_text(page / "a.txt", "second");
  ASSERT_EQ(bundle(), 0);
  EXPECT_EQ(embedded("/a.txt"), "second");
}

// Brotli is kept only where it pays: a file it cannot shrink by a twentieth
// is served from the executable as it is, and so is every sound, which the
// web view's media player reads in place.
TEST_F(AssetBundlerTest, StoresWhatBrotliCannotShrinkAsItIs) {
  struct Case {
    std::string name;
    std::string content;
    AssetStorage storage;
  };
  const Case cases[] = {
      {"page.js", std::string(4096, 'a'), AssetStorage::brotli},
      {"sound.mp3", incompressible(64 * 1024, 3), AssetStorage::as_is},
      {"quiet.mp3", std::string(4096, '\0'), AssetStorage::as_is},
      {"empty.txt", "", AssetStorage::as_is},
  };
  for (const Case& c : cases) write_text(page / c.name, c.content);
  ASSERT_EQ(bundle(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Embedded entry = embedded_entry("/" + c.name);
    EXPECT_EQ(entry.bytes, c.content);
    EXPECT_EQ(entry.storage, c.storage);
  }
  // A second run reuses the streams and keeps the choice.
  ASSERT_EQ(bundle(), 0);
  EXPECT_EQ(embedded_entry("/sound.mp3").storage, AssetStorage::as_is);
}

// A run that stops half-way leaves streams of files that were then reverted;
// the next run must not take them for the reverted files.
TEST_F(AssetBundlerTest, ARunThatFailedHalfWayLeavesNothingStale) {
  write_text(page / "a.txt", "original");
  write_text(page / "big.bin", incompressible(64 * 1024, 1));
  ASSERT_EQ(bundle(), 0);

  write_text(page / "a.txt", "edited");
  write_text(page / "big.bin", incompressible(64 * 1024, 2));
  ASSERT_NE(bundle(32), 0);  // the big file's stream cannot be written

  write_text(page / "a.txt", "original");
  ASSERT_EQ(bundle(), 0);
  EXPECT_EQ(embedded("/a.txt"), "original");
  EXPECT_EQ(embedded("/big.bin"), incompressible(64 * 1024, 2));
}

// The build decides from the files' content whether the step has work to
// do: a file put back with an older time than the last run's (a checkout, a
// copy that keeps times) is embedded as it is now.
TEST_F(AssetBundlerTest, TheBuildNoticesAFilePutBackWithAnOlderTime) {
  const fs::path project = root / "project";
  fs::create_directories(project);
  write_text(project / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(bundle_step NONE)\n"
             "add_executable(asset_bundler IMPORTED)\n"
             "set_target_properties(asset_bundler PROPERTIES IMPORTED_LOCATION \"" +
                 std::string(TALVO_ASSET_BUNDLER) +
                 "\")\n"
                 "include(\"" TALVO_BUNDLE_STEP
                 "\")\n"
                 "talvo_bundle_step(step \"" +
                 out.string() + "\" DIR \"" + page.string() +
                 "\")\n"
                 "add_custom_target(page ALL DEPENDS ${step})\n");
  const std::string log = " >>'" + (root / "build.log").string() + "' 2>&1";
  const std::string build = "'" TALVO_CMAKE "' --build '" + (root / "build").string() + "'" + log;
  write_text(page / "a.txt", "older");
  const auto older_time = fs::last_write_time(page / "a.txt") - std::chrono::hours(1);
  fs::last_write_time(page / "a.txt", older_time);
  ASSERT_EQ(std::system(("'" TALVO_CMAKE "' -G Ninja -S '" + project.string() + "' -B '" +
                         (root / "build").string() + "'" + log)
                            .c_str()),
            0)
      << read_text(root / "build.log");
  ASSERT_EQ(std::system(build.c_str()), 0) << read_text(root / "build.log");
  EXPECT_EQ(embedded("/a.txt"), "older");

  write_text(page / "a.txt", "newer");
  ASSERT_EQ(std::system(build.c_str()), 0) << read_text(root / "build.log");
  EXPECT_EQ(embedded("/a.txt"), "newer");

  // Put back, with its old time.
  write_text(page / "a.txt", "older");
  fs::last_write_time(page / "a.txt", older_time);
  ASSERT_EQ(std::system(build.c_str()), 0) << read_text(root / "build.log");
  EXPECT_EQ(embedded("/a.txt"), "older");
}

}  // namespace
