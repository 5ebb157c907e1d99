// Helpers for the tests of the dialog's show data.
#include "ShowDataTestUtil.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>

#include "Norvex_DimmingDlg.h"
#include "WorkDir.h"

namespace showtest {

// Removes any earlier copy first, because a recursive std::filesystem::copy fails on files that
// already exist. The result is built from the current path, so it is an absolute path.
std::string copyShowFolder(const std::string& fixture, const std::string& name) {
  std::filesystem::remove_all(name);
  std::filesystem::copy(testsupport::dataPath("show/" + fixture), name,
                        std::filesystem::copy_options::recursive);
  return (std::filesystem::current_path() / name).string();
}

std::string copyDamagedShowFolder(const std::string& name, const std::string& file,
                                  const std::string& bad) {
  const std::string folder = copyShowFolder("full", name);
  std::filesystem::copy_file(testsupport::dataPath("show/bad/" + bad), folder + "/" + file,
                             std::filesystem::copy_options::overwrite_existing);
  return folder;
}

// Sets both globals together, and the file names are fixed. For example, the folder "/w/show"
// gives "/w/show/norvex_networks.xml" and "/w/show/norvex_rgbeffects.xml".
void setShowPaths(const std::string& folder) {
  g_strNetworksPath = (folder + "/norvex_networks.xml").c_str();
  g_strEffectsPath = (folder + "/norvex_rgbeffects.xml").c_str();
}

// Appends a heap record to g_savedIntensities as it stands, with no check on the percent, so 250
// is kept. An earlier entry of the same name stays ahead of a later one.
void addSavedIntensity(const std::string& name, int32_t percent) {
  auto* saved = new CModelIntensity;
  saved->m_strName = name.c_str();
  saved->m_nIntensity = percent;
  g_savedIntensities.push_back(saved);
}

// Builds the expected box text from tinyxml2's own error for the file. EXPECT_NE marks the test
// failed if the file does parse, but a text is still returned.
std::string parseFault(const std::string& path) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  EXPECT_NE(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path << " parses";
  return "Could not read " + path + ": " + document.ErrorStr();
}

std::vector<ControllerView> controllers() { return controllerViews(g_controllers); }

// The field is a pointer to member, so the same loop can collect names or any other CString field.
std::vector<std::string> modelNames(CString CModelRecord::*field) {
  std::vector<std::string> texts;
  for (const CModelRecord* model : g_models) texts.push_back((model->*field).GetString());
  return texts;
}

// g_nameOrder holds indices into g_models. at() throws on an index left over from an earlier list
// instead of reading past the end.
std::vector<std::string> namesInNameOrder(CString CModelRecord::*field) {
  std::vector<std::string> texts;
  for (uint32_t k : g_nameOrder) texts.push_back((g_models.at(k)->*field).GetString());
  return texts;
}

}  // namespace showtest
