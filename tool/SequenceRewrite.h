// The rewrite run: each listed sequence copied into the working folder, the dimmed models'
// channels scaled in every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ReplacementFile.h"

// The output being written, in the working folder: Norvex_Dimming.<process>.<n>.partial.
extern const os::TemporaryName kPartialOutput;

// Rewrites the source into the working folder under its bare file name. 0 when the output is
// complete; 1 when the source could not be opened or the output not made (after the message
// "Error Opening ..."), or when a frame could not be read or written (no message: the caller's
// report follows). A failed file leaves no output behind and an earlier output as it was.
int ModifySequence(const char* path);

// Shows the index of the frame about to be copied: at the first and the last frame of a file
// and about 30 times a second in between, since each paint costs about as much as a small frame.
// Each time, the window system's events are served with every input among them dropped.
void ReportProgress(int nFrame);

// A stretch of a frame scaled by one percent.
struct ScaleRun {
  uint32_t start;
  uint32_t count;
  uint32_t percent;  // 0 to 99
};

// The percent that scales a model: its intensity read as a signed number, below 0 taken as 0
// and above 100 as 100 (the tool never brightens).
uint32_t ScalingPercent(uint32_t intensity);

// The stretches that the models of g_models scale in a frame of frameChannels channels, in
// model order: models at 100 percent and models of no channels left out, every range clipped
// to the frame, neighbours of the same percent joined.
std::vector<ScaleRun> PlanScaling(uint32_t frameChannels);

// Each byte b of the stretch: 0 stays 0, any other becomes b * percent / 100 with the fraction
// dropped, and 3 where that gives 0 (a lit channel never goes dark). percent 0 to 100.
void ScaleChannels(uint8_t* bytes, size_t count, uint32_t percent);

// Each byte with its own percent of 0 to 100, by the same rule; 100 leaves a byte as it is.
void ScaleChannelsBy(uint8_t* bytes, const uint8_t* percents, size_t count);

// How each frame of a file is scaled: the runs in model order and, when there are several, no
// two of them overlap (models read from a show never do) and they span at most 64 Mi channels,
// the percent of every channel from the first run's start to the last run's end, 100 between
// runs, so that a show of many small models at different percents costs one pass over that
// stretch.
struct ScalePlan {
  std::vector<ScaleRun> runs;
  uint32_t first = 0;
  std::vector<uint8_t> percents;  // empty when runs overlap, or when there are none
  bool wide = false;  // a frame so wide that blocks of unlit channels are left unwritten
};
ScalePlan PlanFrameScaling(uint32_t frameChannels);

// The plan applied to one frame.
void ScaleFrame(uint8_t* frame, const ScalePlan& plan);
