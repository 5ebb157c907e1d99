// Fresh temporary working folder per test, and small file helpers for tests.
#include "WorkDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

// Remembers the folder to return to, then lets mkdtemp fill in the XXXXXX of tmpl in place. If
// mkdtemp fails, m_dir stays empty, so OnTestEnd deletes nothing.
void FreshWorkDirListener::OnTestStart(const ::testing::TestInfo&) {
  std::error_code ec;
  m_home = std::filesystem::current_path(ec).string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "norvex-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary working folder";
    return;
  }
  m_dir = tmpl;
  // If the folder cannot be entered, m_dir is already set, so the folder is still removed when the
  // test ends.
  std::filesystem::current_path(m_dir, ec);
  if (ec) ADD_FAILURE() << "cannot enter " << m_dir;
}

void FreshWorkDirListener::OnTestEnd(const ::testing::TestInfo&) {
  std::error_code ec;
  // Moves back before deleting, so the process is not left in a removed folder.
  if (!m_home.empty()) std::filesystem::current_path(m_home, ec);
  if (!m_dir.empty()) {
    // Tests may leave read-only files or folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Adding owner permissions lets remove_all enter and delete everything. Errors are only
      // collected in ec.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_dir, ec);
  }
  // Cleared so that, if the next test's start fails early, its end does not try to remove this
  // folder again.
  m_dir.clear();
}

void installFreshWorkDir() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkDirListener);
}

std::string workingFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

std::string dataPath(const std::string& relative) {
  return std::string(NORVEX_TEST_DATA) + "/" + relative;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file and an empty one both give "".
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  // A failure to open or write is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
