#include <gtest/gtest.h>

#include "tests/page/page_fixture.h"

namespace {

using page_testing::PageTest;
using page_testing::standard_variables;

class Startup : public PageTest {};

TEST_F(Startup, a_page_starts_without_a_failure_on_the_standard_project) {
  create_page();
  EXPECT_TRUE(reports().empty()) << reports().front().procedure << ": "
                                 << reports().front().description;
  EXPECT_EQ(fields().OcxName, "412_Corvane");
  EXPECT_EQ(fields().MaschinenBez[0], "FS1");
  EXPECT_EQ(fields().MaschinenBez[1], "X");
  EXPECT_EQ(label().caption(), "000");
}

}  // namespace
