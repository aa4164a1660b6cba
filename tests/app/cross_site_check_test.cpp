// Which header sets show a request sent by a page of another web site, for a server reached as
// "Host: office:82" (or as the Host of the row).
#include "app/cross_site_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pellora;

namespace {

// One row of the table: the request headers to build and the result expected from CrossSiteSender
// for them.
struct Case {
    // Shown through SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Added to HttpHeaders in the order listed. A row may leave out Host, or every header.
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, it is the header name, ": " and the value. In the last row the 207-byte Origin
    // value is kept to its first 100 bytes and followed by "...".
    std::optional<std::string> sender; // what the check names, nothing when the request passes
};

const Case kCases[] = {
    // From our own pages, typed addresses, bookmarks, and clients that say nothing.
    {"no headers at all (curl, scripts)", {{"Host", "office:82"}}, std::nullopt},
    {"no Host either (HTTP/1.0 client)", {}, std::nullopt},
    {"same-origin fetch", {{"Host", "office:82"}, {"Sec-Fetch-Site", "same-origin"}}, std::nullopt},
    {"typed or bookmarked", {{"Host", "office:82"}, {"Sec-Fetch-Site", "none"}}, std::nullopt},
    {"own form, Origin as Host", {{"Host", "office:82"}, {"Origin", "http://office:82"}}, std::nullopt},
    {"host letters in any case", {{"Host", "Office:82"}, {"Origin", "http://OFFICE:82"}}, std::nullopt},
    {"missing port means 80", {{"Host", "office"}, {"Origin", "http://office:80"}}, std::nullopt},
    {"and the other way round", {{"Host", "office:80"}, {"Origin", "http://office"}}, std::nullopt},
    {"IPv6 literal", {{"Host", "[::1]:82"}, {"Origin", "http://[::1]:82"}}, std::nullopt},
    {"own page as Referer", {{"Host", "office:82"}, {"Referer", "http://office:82/add?x=1#top"}}, std::nullopt},
    {"Referer of a page on port 80", {{"Host", "office"}, {"Referer", "http://office/"}}, std::nullopt},
    {"Origin decides, not the Referer",
     {{"Host", "office:82"}, {"Origin", "http://office:82"}, {"Referer", "http://elsewhere/"}},
     std::nullopt},

    // From another site.
    {"cross-site fetch", {{"Host", "office:82"}, {"Sec-Fetch-Site", "cross-site"}}, "Sec-Fetch-Site: cross-site"},
    {"same-site is another origin",
     {{"Host", "office:82"}, {"Sec-Fetch-Site", "same-site"}},
     "Sec-Fetch-Site: same-site"},
    {"Sec-Fetch-Site outweighs a matching Origin",
     {{"Host", "office:82"}, {"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://office:82"}},
     "Sec-Fetch-Site: cross-site"},
    {"opaque origin", {{"Host", "office:82"}, {"Origin", "null"}}, "Origin: null"},
    {"other host", {{"Host", "office:82"}, {"Origin", "http://evil.example:82"}}, "Origin: http://evil.example:82"},
    {"other port", {{"Host", "office:82"}, {"Origin", "http://office:8080"}}, "Origin: http://office:8080"},
    {"missing port is 80, not 82", {{"Host", "office:82"}, {"Origin", "http://office"}}, "Origin: http://office"},
    {"other scheme", {{"Host", "office:82"}, {"Origin", "https://office:82"}}, "Origin: https://office:82"},
    {"https default port is 443", {{"Host", "office:443"}, {"Origin", "https://office"}}, "Origin: https://office"},
    {"Origin without a Host to compare", {{"Origin", "http://office:82"}}, "Origin: http://office:82"},
    {"a Host that is no host", {{"Host", ":82"}, {"Origin", "http://:82"}}, "Origin: http://:82"},
    {"port out of range", {{"Host", "office:65618"}, {"Origin", "http://office:65618"}}, "Origin: http://office:65618"},
    {"user name in the address",
     {{"Host", "office:82"}, {"Referer", "http://me@office:82/"}},
     "Referer: http://me@office:82/"},
    {"Referer from elsewhere",
     {{"Host", "office:82"}, {"Referer", "http://evil.example/page"}},
     "Referer: http://evil.example/page"},
    {"Referer that is no address", {{"Host", "office:82"}, {"Referer", "office:82"}}, "Referer: office:82"},
    {"long values are cut",
     {{"Host", "office:82"}, {"Origin", "http://" + std::string(200, 'a')}},
     "Origin: http://" + std::string(93, 'a') + "..."},
};

TEST(CrossSiteCheck, NamesTheHeaderThatShowsAnotherSite)
{
    // EXPECT_EQ does not stop the loop, so one run reports every failing row.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        HttpHeaders headers;
        for (const auto& [name, value] : c.headers) headers.Add(name, value);
        // Comparing the optionals also fails when one side is empty and the other is not, as for a
        // row expected to pass that gets named.
        EXPECT_EQ(CrossSiteSender(headers), c.sender);
    }
}

} // namespace
