// Helpers for the show-data tests: a clean slate, fixture show folders, and views of the lists.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace showtest {

// Deletes every record, empties every list and forgets the show folder.
void resetShowData();

// A clean slate for one test: the show data reset on entry and on the way out.
struct CleanShowData {
  CleanShowData() { resetShowData(); }
  ~CleanShowData() { resetShowData(); }
  CleanShowData(const CleanShowData&) = delete;
  CleanShowData& operator=(const CleanShowData&) = delete;
};

// Copies the fixture show folder tests/data/show/<fixture> into the working folder as <name>,
// in place of what stood there; gives the copy's absolute path.
std::string copyShowFolder(const std::string& fixture, const std::string& name);

// Points both show-file paths at the files of a folder.
void setShowPaths(const std::string& folder);

void addSavedIntensity(const std::string& name, int32_t percent);

struct ControllerView {
  std::string name, comPort, vendor, model;
  int32_t id, channels, start, end;
  bool operator==(const ControllerView& o) const;
};
// So that a failed comparison shows the fields.
void PrintTo(const ControllerView& c, std::ostream* os);
std::vector<ControllerView> controllers();

// The models' names in g_models order, and in name order.
std::vector<std::string> modelNames();
std::vector<std::string> namesInNameOrder();

}  // namespace showtest
