#include "platform/page_origin.h"

#include <gtest/gtest.h>

namespace {

// An address under the page origin of this build.
std::string at(std::string_view rest) { return std::string(kPageOrigin) + std::string(rest); }

struct AddressCase {
  std::string uri;
  bool under_page_origin;
};

class PageAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(PageAddressTest, TellsPageOriginAddressesFromOthers) {
  EXPECT_EQ(platform::is_page_address(GetParam().uri), GetParam().under_page_origin)
      << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PageAddressTest,
    testing::Values(AddressCase{at("/index.html"), true}, AddressCase{at(""), true},
                    AddressCase{at("/"), true}, AddressCase{at("?x=1"), true},
                    AddressCase{at("#top"), true},
                    // A longer host that merely begins with the origin's host.
                    AddressCase{at(".example.org/"), false}, AddressCase{at(":8080/"), false},
                    AddressCase{at("ile/"), false}, AddressCase{"talvo://other/index.html", false},
                    AddressCase{"http://localhost/index.html", false},
                    AddressCase{"https://talvo.localhost/", false},
                    AddressCase{"about:blank", false}, AddressCase{"", false}));

TEST(PageScheme, IsTheOriginsScheme) {
#ifdef _WIN32
  EXPECT_EQ(platform::page_scheme(), "http");
#else
  EXPECT_EQ(platform::page_scheme(), "talvo");
#endif
}

}  // namespace
