// Dialog-unit arithmetic.
#include "DialogUnits.h"

#include <climits>
#include <cstdint>

const char kBaseUnitLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  int64_t product = int64_t{nNumber} * nNumerator;
  int64_t divisor = nDenominator;
  // A negative divisor hands its sign to the product, so the rounding below only ever divides by a
  // positive number.
  if (divisor < 0) {
    divisor = -divisor;
    product = -product;
  }
  const int64_t half = divisor / 2;
  // Half the divisor is added or taken away before the truncating division, so halves round away
  // from zero: 7*1/2 gives (7+1)/2 = 4, and -7*1/2 gives (-7-1)/2 = -4.
  const int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > INT_MAX || result < INT_MIN) return -1;
  return static_cast<int>(result);
}

DialogBaseUnits AfxBaseUnitsFromFont(int widthOf52Letters, int fontHeight) {
  // The average width of the 52 letters, rounded: a width of 341 gives 341/26 = 13, then (13+1)/2
  // = 7.
  return DialogBaseUnits{(widthOf52Letters / 26 + 1) / 2, fontHeight};
}

int AfxPointsToPixels(int pointSize, int dotsPerInch) { return MulDiv(pointSize, dotsPerInch, 72); }

PixelRect AfxDialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units) {
  // x and width scale by cx/4, and y and height by cy/8: with cx 7, a width of 50 gives 50*7/4 =
  // 87.5, rounded to 88.
  return PixelRect{MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(width, units.cx, 4),
                   MulDiv(height, units.cy, 8)};
}
