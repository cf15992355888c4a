#include "platform/gtk/webkit/gpu_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(GpuDevice, FoundByItsDeviceNodes) {
  struct Case {
    std::string what;
    std::vector<std::string> nodes;  // files made under the device directory
    bool expected;
  };
  const Case cases[] = {
      {"no dri directory", {}, false},
      {"empty dri directory", {"dri/"}, false},
      {"only the by-path links", {"dri/by-path/"}, false},
      {"render node", {"dri/renderD128"}, true},
      {"card node", {"dri/card0"}, true},
      {"NVIDIA control device", {"nvidiactl"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dev = fs::path(testing::TempDir()) / ("talvo_dev_" + std::to_string(getpid()));
    fs::remove_all(dev);
    fs::create_directories(dev);
    for (const std::string& node : c.nodes) {
      if (node.ends_with('/')) {
        fs::create_directories(dev / node);
      } else {
        fs::create_directories((dev / node).parent_path());
        std::ofstream(dev / node).put('\0');
      }
    }
    EXPECT_EQ(has_gpu_device(dev), c.expected);
    fs::remove_all(dev);
  }
}

}  // namespace
}  // namespace platform
