// The compiled-in resources: the icon group's images, and the version block.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "AfxWin.h"
#include "Resources.h"
#include "resource.h"
#include "testing/ControlDriver.h"

TEST(Resources, TheIconHoldsThirteenImagesOfTheListedSizesAndDepths) {
  const IconResource* icon = AfxFindIconResource(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  ASSERT_GE(icon->size, 6u);
  // Reads a little-endian 16-bit word at a byte offset of the icon data: bytes 0x0D, 0x00 at
  // offset 4 give 13.
  const auto word = [icon](size_t at) {
    return static_cast<int>(icon->data[at] | (icon->data[at + 1] << 8));
  };
  // In the icon directory header, the word at offset 2 is the type and the word at offset 4 is the
  // number of images.
  ASSERT_EQ(word(2), 1);  // an icon, not a cursor
  const int count = word(4);
  ASSERT_EQ(count, 13);
  // The 13 directory entries follow the 6-byte header at 16 bytes each, so this length must hold
  // before any entry is read.
  ASSERT_GE(icon->size, 6u + 16u * 13u);
  std::vector<std::pair<int, int>> images;  // size, bits per pixel
  for (int i = 0; i < count; ++i) {
    const unsigned char* entry = icon->data + 6 + 16 * i;
    // A width byte of 0 means 256, and the word 6 bytes into an entry is its bits per pixel; for
    // entry 2 that word starts at 6 + 32 + 6 = 44.
    images.emplace_back(entry[0] == 0 ? 256 : entry[0], word(6 + 16 * static_cast<size_t>(i) + 6));
  }
  const std::vector<std::pair<int, int>> expected = {
      {48, 4}, {32, 4},   {24, 4},  {16, 4},  {48, 8},  {32, 8}, {24, 8},
      {16, 8}, {256, 32}, {48, 32}, {32, 32}, {24, 32}, {16, 32}};
  EXPECT_EQ(images, expected);

  // Every image can be drawn, at its own size.
  HICON handle = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  ASSERT_NE(handle, nullptr);
  // Loading the same id twice must give back the one handle.
  EXPECT_EQ(AfxGetApp()->LoadIcon(IDR_MAINFRAME), handle);
  for (int size : {16, 24, 32, 48, 256}) {
    const platformtesting::Image image = platformtesting::ControlDriver::iconImage(handle, size);
    EXPECT_EQ(image.width, size);
    EXPECT_EQ(image.at(size / 2, size / 2) >> 24, 0xFFu) << size;  // the middle is drawn
  }
  // An id with no icon behind it gives a null handle.
  EXPECT_EQ(AfxGetApp()->LoadIcon(999), nullptr);
}

TEST(Resources, TheVersionBlockNamesTheProgram) {
  const VersionResource* version = AfxFindVersionResource();
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::vector<int>(version->fileVersion, version->fileVersion + 4),
            (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<int>(version->productVersion, version->productVersion + 4),
            (std::vector<int>{1, 0, 0, 1}));
  EXPECT_STREQ(version->fileDescription, "Norvex_Dimming");
  EXPECT_STREQ(version->internalName, "Norvex_Dimming.exe");
  EXPECT_STREQ(version->originalFilename, "Norvex_Dimming.exe");
}
