// The desktop entry, the AppStream metadata and the package version name the
// program the way its configuration record does; a rename in one place that
// misses another breaks the launcher's match of window, entry and icon.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "built_config.h"

namespace {

const AppConfig& config() { return built_config(); }

const Identity& identity() { return config().identity; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string packaging_file(const std::string& suffix) {
  return std::string(TALVO_PACKAGING_DIR) + "/" + identity().identifier + suffix;
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry() {
  std::istringstream lines(read_text(packaging_file(".desktop")));
  std::map<std::string, std::string> keys;
  std::string line, group;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) {
      group = line;
    } else if (group == "[Desktop Entry]" && line.find('=') != std::string::npos) {
      const auto eq = line.find('=');
      keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return keys;
}

// The text of every element with this tag (the metadata holds no nesting of
// the tags asked for here).
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
  const std::regex pattern("<" + tag + "(?:\\s[^>]*)?>([^<]*)</" + tag + ">");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

using Strings = std::vector<std::string>;

TEST(DesktopEntry, NamesTheProgramAsTheRecordDoes) {
  const auto keys = desktop_entry();
  const struct {
    const char* key;
    std::string expected;
  } cases[] = {
      {"Name", identity().product_name},
      {"Icon", identity().identifier},
      // The window's class is the application id (the shell sets it).
      {"StartupWMClass", identity().identifier},
      // The executable is installed under the package's name.
      {"Exec", identity().package_name},
  };
  for (const auto& c : cases) {
    const auto found = keys.find(c.key);
    ASSERT_NE(found, keys.end()) << c.key;
    EXPECT_EQ(found->second, c.expected) << c.key;
  }
}

TEST(AppStreamMetadata, NamesTheProgramAsTheRecordDoes) {
  const std::string xml = read_text(packaging_file(".metainfo.xml"));
  EXPECT_EQ(elements(xml, "id"), Strings{identity().identifier});
  EXPECT_EQ(elements(xml, "name"), Strings{identity().product_name});
  EXPECT_EQ(elements(xml, "summary"), Strings{identity().package_description});
  EXPECT_EQ(elements(xml, "developer_name"), Strings{identity().package_authors});
  EXPECT_EQ(elements(xml, "launchable"), Strings{identity().identifier + ".desktop"});
  EXPECT_EQ(elements(xml, "binary"), Strings{identity().package_name});

  const std::regex newest_release(R"re(<releases>\s*<release version="([^"]+)")re");
  std::smatch release;
  ASSERT_TRUE(std::regex_search(xml, release, newest_release));
  EXPECT_EQ(release[1], to_string(identity().version));
}

TEST(PackageVersion, IsTheRecordsVersion) {
  EXPECT_EQ(std::string(TALVO_PROJECT_VERSION), to_string(identity().version));
}

}  // namespace
