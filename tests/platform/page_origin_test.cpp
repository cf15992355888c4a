#include "platform/page_origin.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* uri;
  bool under_page_origin;
};

class PageAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(PageAddressTest, TellsPageOriginAddressesFromOthers) {
  EXPECT_EQ(platform::is_page_address(GetParam().uri), GetParam().under_page_origin)
      << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(Addresses, PageAddressTest,
                         testing::Values(AddressCase{"talvo://localhost/index.html", true},
                                         AddressCase{"talvo://localhost", true},
                                         AddressCase{"talvo://localhost/", true},
                                         AddressCase{"talvo://localhost?x=1", true},
                                         AddressCase{"talvo://localhost#top", true},
                                         // A longer host that merely begins with the origin's host.
                                         AddressCase{"talvo://localhost.example.org/", false},
                                         AddressCase{"talvo://localhost:8080/", false},
                                         AddressCase{"talvo://localhostile/", false},
                                         AddressCase{"talvo://other/index.html", false},
                                         AddressCase{"http://localhost/index.html", false},
                                         AddressCase{"about:blank", false},
                                         AddressCase{"", false}));

TEST(PageScheme, IsTheOriginsScheme) { EXPECT_EQ(platform::page_scheme(), "talvo"); }

}  // namespace
