// Dialog units: rounding, base units from the font, and the conversion of a control's box.
#include <gtest/gtest.h>

#include <cstring>

#include "DialogUnits.h"

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
  struct Row {
    int number, numerator, denominator, expected;
  };
  const Row rows[] = {
      {7, 6, 4, 11},                              // 10.5
      {5, 6, 4, 8},                               // 7.5
      {-7, 6, 4, -11},                            // -10.5
      {7, 6, -4, -11},        {298, 13, 8, 484},  // 484.25
      {14, 13, 8, 23},                            // 22.75
      {8, 96, 72, 11},                            // 10.67: an 8-point font at 96 dpi
      {1, 1, 0, -1},                              // no denominator
      {0x40000000, 8, 1, -1},                     // does not fit
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MulDiv(row.number, row.numerator, row.denominator), row.expected)
        << row.number << " * " << row.numerator << " / " << row.denominator;
  }
}

TEST(DialogUnits, BaseUnitsComeFromTheAverageLetterWidthAndTheFontHeight) {
  // Average width rounded: (width / 26 + 1) / 2.
  EXPECT_EQ(AfxBaseUnitsFromFont(312, 13).cx, 6);
  EXPECT_EQ(AfxBaseUnitsFromFont(337, 13).cx, 6);
  EXPECT_EQ(AfxBaseUnitsFromFont(338, 13).cx, 7);
  EXPECT_EQ(AfxBaseUnitsFromFont(312, 13).cy, 13);
  EXPECT_EQ(std::strlen(kBaseUnitLetters), 52u);
  EXPECT_EQ(AfxPointsToPixels(8, 96), 11);
  EXPECT_EQ(AfxPointsToPixels(8, 120), 13);
}

TEST(DialogUnits, ABoxConvertsPositionAndSizeEachOnItsOwn) {
  const DialogBaseUnits units{6, 13};
  const PixelRect cancel = AfxDialogUnitsToPixels(7, 277, 50, 14, units);
  EXPECT_EQ(cancel.x, 11);
  EXPECT_EQ(cancel.y, 450);
  EXPECT_EQ(cancel.width, 75);
  EXPECT_EQ(cancel.height, 23);
  // The size is converted by itself, not as the difference of two converted edges.
  const PixelRect field = AfxDialogUnitsToPixels(1, 1, 1, 1, units);
  EXPECT_EQ(field.x + field.width, 4);
  EXPECT_EQ(field.y + field.height, 4);
}
