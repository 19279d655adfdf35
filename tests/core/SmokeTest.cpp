/*
 * Checks that a test folder can hold a real file in a subfolder.
 */
#include <gtest/gtest.h>

#include "support/TestFiles.h"

TEST(TestSupport, TempFolderHoldsRealFiles) {
    test::TempFolder dir;
    ASSERT_TRUE(test::WriteBytes(dir.Path(L"a\\b.txt"), "hello"));
    EXPECT_EQ(test::ReadBytes(dir.Path(L"a\\b.txt")), "hello");
}
