// The rewrite of one sequence through the sequential reader and writer, and the frame number
// shown while it runs.
#include "SequenceRewrite.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "FSEQLog.h"
#include "FSEQReader.h"
#include "FSEQWriter.h"
#include "Norvex_DimmingDlg.h"
#include "OutputPolicy.h"
#include "ReplacementFile.h"
#include "Scaling.h"

const os::TemporaryName kPartialOutput = {"Norvex_Dimming", ".partial"};

namespace {

using Clock = std::chrono::steady_clock;

// At least ten paints a second keep the progress smooth; each paint of the field in a real
// window costs about a quarter of a millisecond of the run, and no more are wanted.
const Clock::duration kProgressInterval = std::chrono::milliseconds(80);

Clock::time_point SteadyNow() { return Clock::now(); }
ProgressClock s_clock = &SteadyNow;

struct Progress {
  uint32_t lastFrame = 0;
  bool shownYet = false;
  Clock::time_point shownAt;
};
Progress s_progress;

void StartProgress(uint32_t frameCount) {
  s_progress.lastFrame = frameCount - 1;
  s_progress.shownYet = false;
}

void ShowFrame(uint32_t frame) {
  if (g_pDlg == nullptr) return;
  g_pDlg->SetFrameNumber(static_cast<int>(frame));
  s_progress.shownYet = true;
  s_progress.shownAt = s_clock();
}

void ShowOpeningError(const char* name) {
  if (g_pDlg == nullptr) return;
  AfxServeEventsDroppingInput();  // what was clicked or typed meanwhile is not the box's to take
  const CString text = CString("Error Opening ") + name;
  g_pDlg->MessageBox(text, "", MB_OK);
}

// The file name: a Linux path's folders end at '/', and a backslash is part of a name.
CString OutputNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return CString(slash != nullptr ? slash + 1 : path);
}

// The paths of the sequence list's entries, which no output may take the place of.
std::vector<std::string> ListedSources() {
  std::vector<std::string> paths;
  if (g_pDlg == nullptr) return paths;
  const int n = g_pDlg->m_listSequences.GetCount();
  for (int i = 0; i < n; ++i) {
    CString entry;
    g_pDlg->m_listSequences.GetText(i, entry);
    paths.emplace_back(SequenceEntryPath(entry).GetString());
  }
  return paths;
}

// The output written beside its place and put there once complete, or why it cannot be; the
// log tells which output the temporary is.
std::string OpenOutput(os::ReplacementFile& output, const char* outputName, const char* source) {
  std::string refusal = OutputRefusal(outputName, source, ListedSources());
  if (refusal.empty() && !output.open(outputName, kPartialOutput)) {
    refusal = std::strerror(output.error());
  }
  if (!refusal.empty()) {
    logErrorMessage(1, "Output %s refused: %s\n", outputName, refusal.c_str());
  } else {
    // The library's lines name the temporary, which is gone by the time the log is read.
    logInfoMessage(1, "Writing %s as %s\n", outputName, output.temporary());
  }
  return refusal;
}

}  // namespace

void SetProgressClock(ProgressClock clock) { s_clock = clock != nullptr ? clock : &SteadyNow; }

void ReportProgress(int nFrame) {
  const uint32_t frame = static_cast<uint32_t>(nFrame);
  if (s_progress.shownYet && frame != s_progress.lastFrame &&
      s_clock() - s_progress.shownAt < kProgressInterval) {
    return;
  }
  ShowFrame(frame);
  // The window stays drawn and answers the window manager; no other handler runs meanwhile.
  AfxServeEventsDroppingInput();
}

int ModifySequence(const char* path) {
  os::ReplacementFile output;  // declared first, so that it goes after the records have closed it
  FSEQReader FR;
  FSEQWriter FW;
  const CString outputName = OutputNameOf(path);

  if (FR.openSequence(path)) {
    ShowOpeningError(path);
    return 1;
  }
  if (!OpenOutput(output, outputName, path).empty() ||
      FW.createSequence(output.temporary(), FR.m_isVersion2, static_cast<int>(FR.m_stepTime),
                        static_cast<int>(FR.m_channelCount), static_cast<int>(FR.m_frameCount))) {
    FR.closeSequence();
    ShowOpeningError(outputName);
    return 1;
  }

  // The reader's buffer holds the writer's whole frame, its channel count rounded up to a
  // multiple of 4; the added bytes are never written, so they stay 0 in every frame.
  const ScalePlan plan = PlanFrameScaling(FR.m_channelCount);
  StartProgress(FR.m_frameCount);
  for (uint32_t f = 0; f < FR.m_frameCount; ++f) {
    ReportProgress(static_cast<int>(f));
    bool copied = FR.readNextFrame();
    if (copied) {
      ScaleFrame(FR.m_frameBuffer, plan);
      copied = !FW.writeNextFrame(FR.m_frameBuffer);
    }
    // A frame not read (a truncated or damaged source) or not written ends the file.
    if (!copied) {
      ShowFrame(f);
      FR.closeSequence();
      FW.closeSequence();
      return 1;
    }
  }
  FR.closeSequence();
  FW.closeSequence();
  if (!FW.isComplete() || !output.commit()) return 1;
  return 0;
}
