// The rewrite run: each listed sequence copied into the working folder, the dimmed models'
// channels scaled in every frame.
#pragma once

#include <chrono>

#include "ReplacementFile.h"

// The output being written, in the working folder: Norvex_Dimming.<process>.<n>.partial.
extern const os::TemporaryName kPartialOutput;

// Rewrites the source into the working folder under its bare file name. 0 when the output is
// complete; 1 when the source could not be opened or the output not made (after the message
// "Error Opening ..."), or when a frame could not be read or written (no message: the caller's
// report follows). A failed file leaves no output behind and an earlier output as it was.
int ModifySequence(const char* path);

// Shows the index of the frame about to be copied: at the first and the last frame of a file
// and in between once the progress clock has moved on by 80 ms since the last paint, so about
// 12 times a second. A paint of the field in a real window costs as much as
// copying a large frame, and serving the events much less. Each time, the window system's
// events are served with every input among them dropped.
void ReportProgress(int nFrame);

// The clock the progress reads; null restores the steady clock. Tests step it by hand.
using ProgressClock = std::chrono::steady_clock::time_point (*)();
void SetProgressClock(ProgressClock clock);
