// ListLines: lines kept as bytes in one buffer, whatever is added, inserted or taken out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListLines.h"

namespace {

std::vector<std::string> all(const ListLines& lines) {
  std::vector<std::string> result;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines.line(i)[lines.length(i)], '\0') << i;  // each zero-terminated
    result.emplace_back(lines.line(i), lines.length(i));
  }
  return result;
}

}  // namespace

TEST(ListLines, KeepsEachLineByteForByteThroughInsertsAndRemovals) {
  ListLines lines = {"b", "", "\xFF\xFE lights"};
  lines.push_back("d\r\n");
  const std::string bytes = "e\x80 f";
  lines.push_back(bytes.data(), bytes.size());
  lines.push_back("g\0h", 1);                       // the length given
  lines.push_back(std::string("i\0j", 3).c_str());  // a text ends at its zero byte
  EXPECT_EQ(all(lines),
            (std::vector<std::string>{"b", "", "\xFF\xFE lights", "d\r\n", "e\x80 f", "g", "i"}));

  lines.insert(0, "a");
  lines.insert(2, "ba");
  lines.insert(lines.size(), "z");
  lines.insert(lines.size() + 5, "zz");  // past the end: added at the end
  EXPECT_EQ(all(lines), (std::vector<std::string>{"a", "b", "ba", "", "\xFF\xFE lights", "d\r\n",
                                                  "e\x80 f", "g", "i", "z", "zz"}));

  lines.erase(0);
  lines.erase(2);                 // the empty line
  lines.erase(lines.size() - 1);  // the last
  lines.erase(lines.size());      // none: nothing changes
  EXPECT_EQ(all(lines), (std::vector<std::string>{"b", "ba", "\xFF\xFE lights", "d\r\n", "e\x80 f",
                                                  "g", "i", "z"}));

  ListLines more = {"", "y"};
  more.append(ListLines());
  lines.append(more);
  EXPECT_EQ(all(lines), (std::vector<std::string>{"b", "ba", "\xFF\xFE lights", "d\r\n", "e\x80 f",
                                                  "g", "i", "z", "", "y"}));

  lines.clear();
  EXPECT_TRUE(lines.empty());
  lines.push_back("again");
  EXPECT_EQ(all(lines), std::vector<std::string>{"again"});
}

TEST(ListLines, ReservedRoomIsUsedWithoutMovingTheLines) {
  ListLines lines;
  lines.reserve(3, 9);
  lines.push_back("abc");
  const char* first = lines.line(0);
  lines.push_back("def");
  lines.push_back("ghi");
  EXPECT_EQ(lines.line(0), first);
  EXPECT_EQ(all(lines), (std::vector<std::string>{"abc", "def", "ghi"}));
}
