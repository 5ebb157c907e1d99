// The application object's name.
#include <gtest/gtest.h>

#include <string>

#include "AfxWin.h"

TEST(App, IsNamedAfterItsExecutableLessTheExtension) {
  struct Row {
    const char* path;
    const char* name;
  };
  const Row rows[] = {
      {"/opt/show/Norvex_Dimming", "Norvex_Dimming"},
      {"Norvex_Dimming.exe", "Norvex_Dimming"},
      {"/a.b/tool", "tool"},
      {"/x/archive.tar.gz", "archive.tar"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(std::string(AfxAppNameFromPath(row.path)), row.name) << row.path;
  }
  // This test program's application was named in its main.
  EXPECT_STREQ(AfxGetApp()->m_pszAppName, "platform_window_tests");
}
