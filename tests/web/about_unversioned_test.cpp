// This program is built without a version record, as a program whose record cannot be read.
#include "web/virtualhtml.h"

#include "store/notebook.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutPage, AnUnreadableVersionShowsRevisionZero)
{
    tnotebook notebook;
    const tvirtualhtml html(notebook);
    const std::string page = html.AboutPage();
    EXPECT_NE(page.find("<br>Revision 0.0.0 (0)<br><a href=\"https://pellora.example/\">home page</a><br>"),
              std::string::npos)
        << page;
}

} // namespace
