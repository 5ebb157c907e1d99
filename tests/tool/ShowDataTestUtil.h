// Helpers for the tests of the dialog's show data: fixture show folders and views of the lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ShowData.h"
#include "ShowFixtures.h"

namespace showtest {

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

// The controllers of g_controllers.
std::vector<ControllerView> controllers();

// A text of every model (its name unless another field is given) in g_models order, and in
// name order.
std::vector<std::string> modelNames(CString CModelRecord::*field = &CModelRecord::m_strName);
std::vector<std::string> namesInNameOrder(CString CModelRecord::*field = &CModelRecord::m_strName);

}  // namespace showtest
