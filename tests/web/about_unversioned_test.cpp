// This program is built without a version record, as a program whose record cannot be read.
#include "web/page_renderer.h"

#include "store/task_store.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

TEST(AboutPage, AnUnreadableVersionShowsRevisionZero)
{
    TaskStore store;
    const PageRenderer html(store);
    const std::string page = html.AboutPage();
    EXPECT_NE(page.find("<br>Revision 0.0.0 (0)<br><a href=\"https://pellora.example/\">home page</a><br>"),
              std::string::npos)
        << page;
}

} // namespace
