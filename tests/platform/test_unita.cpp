/*
 * Checks the drive-root list: on Linux it is just "/", and the Windows form asks the given
 * predicate about each of the 26 letters from A to Z in turn, keeping the roots it accepts in
 * letter order.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/unita.hpp"

namespace velmasta::unita {
namespace {

TEST(RadiciUnita, LinuxHaLaSolaRadice) {
  EXPECT_EQ(list_drive_roots(), std::vector<std::string>{"/"});
}

TEST(RadiciUnita, FormaWindowsInOrdineDiLettera) {
  std::set<std::string> presenti = {"Z:\\", "C:\\", "D:\\"};
  std::vector<std::string> chieste;
  auto radici = radici_windows([&](const std::string& r) {
    chieste.push_back(r);
    return presenti.count(r) > 0;
  });
  EXPECT_EQ(radici, (std::vector<std::string>{"C:\\", "D:\\", "Z:\\"}));
  ASSERT_EQ(chieste.size(), 26u);
  EXPECT_EQ(chieste.front(), "A:\\");
  EXPECT_EQ(chieste.back(), "Z:\\");
}

}  // namespace
}  // namespace velmasta::unita
