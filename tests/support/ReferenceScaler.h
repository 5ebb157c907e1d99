// The scaling rule written out plainly, byte by byte and model by model, that the tool's
// scaling is held against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

// A byte at a percent of 0 to 100: 0 stays 0, any other b becomes b * percent / 100 with the
// fraction dropped, and 3 where that gives 0.
uint8_t referenceScaled(uint8_t b, int percent);

// The models of g_models applied to a frame of width bytes, one after the other in list order:
// each model's intensity read as a signed number and held to 0 to 100, 100 leaving its bytes
// alone; a count of 0 or below, and channels at or past width, touch nothing.
void referenceScaleFrame(uint8_t* frame, size_t width);

}  // namespace testsupport
