// The tool's program state put back to its start, for tests and fuzz harnesses.
#pragma once

class CNorvexDimmingDlg;

namespace testsupport {

// Everything as when the program starts: every record deleted and every list empty, the next
// free channel 0, the show-folder paths empty, the XML document empty and the change count 0. With
// a dialog also what it holds (its ClearAllData first, then the model list, the fields, the loaded
// show and its faults, the busy flag), shown in its controls, as when it has just opened without
// a Config.txt. The program itself never resets the change count.
void resetProgramState(CNorvexDimmingDlg* dialog = nullptr);

// Resets the program state when made and on every way out of its scope, so that a failed
// assertion leaves nothing for the next test. Made before any dialog of the test.
class FreshProgramState {
 public:
  FreshProgramState() { resetProgramState(); }
  ~FreshProgramState() { resetProgramState(); }
  FreshProgramState(const FreshProgramState&) = delete;
  FreshProgramState& operator=(const FreshProgramState&) = delete;
};

}  // namespace testsupport
