// Dialog units to pixels, with base units taken from the dialog's font as the Windows dialog
// manager takes them.
#pragma once

#include "WinDef.h"

// nNumber * nNumerator / nDenominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

struct DialogBaseUnits {
  int cx;  // horizontal: 4 dialog units
  int cy;  // vertical: 8 dialog units
};

// Base units from the font: cx from the advance of "A".."Z" followed by "a".."z" (52 letters),
// cy the font's height (ascent + descent).
DialogBaseUnits AfxBaseUnitsFromFont(int widthOf52Letters, int fontHeight);

// A font's pixel height for its point size at the given logical resolution.
int AfxPointsToPixels(int pointSize, int dotsPerInch);

// One rectangle given as x, y, width, height in dialog units, in pixels.
struct PixelRect {
  int x;
  int y;
  int width;
  int height;
};
PixelRect AfxDialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits units);

// The 52 letters whose average width gives the horizontal base unit.
extern const char kBaseUnitLetters[];
