// Helpers for the show-data tests: a clean slate, fixture show folders, and views of the lists.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "ShowData.h"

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

// A copy of the fixture show folder "full" as <name> whose file <file> is replaced by the file
// tests/data/show/bad/<bad>; gives the copy's absolute path.
std::string copyDamagedShowFolder(const std::string& name, const std::string& file,
                                  const std::string& bad);

// Points both show-file paths at the files of a folder.
void setShowPaths(const std::string& folder);

void addSavedIntensity(const std::string& name, int32_t percent);

// The text of the box a reader shows for a show file that exists but does not parse: "Could not
// read ", the path, ": " and what the XML parser, given the file by itself, says of it.
std::string parseFault(const std::string& path);

struct ControllerView {
  std::string name, comPort, vendor, model;
  int32_t id, channels, start, end;
  bool operator==(const ControllerView& o) const;
};
// So that a failed comparison shows the fields.
void PrintTo(const ControllerView& c, std::ostream* os);
std::vector<ControllerView> controllers();

// A text of every model (its name unless another field is given) in g_models order, and in
// name order.
std::vector<std::string> modelNames(CString CModelRecord::*field = &CModelRecord::m_strName);
std::vector<std::string> namesInNameOrder(CString CModelRecord::*field = &CModelRecord::m_strName);

}  // namespace showtest
