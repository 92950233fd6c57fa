// The phone page as a browser meets it: served from the embedded build without a token, with
// its security and caching headers, beside the protocol's own routes.
#include "core/digest.h"
#include "core/files.h"
#include "core/receiver/receiver.h"
#include "core/receiver/web_page.h"

#include "peer/client.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

// Compared with the header as one whole string, so the order and spacing of the directives count
// as well as their content. 'wasm-unsafe-eval' lets scripts compile WebAssembly while JavaScript's
// own eval stays barred.
constexpr std::string_view policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";
// The max-age is 365 days in seconds (365 * 86,400), and "immutable" tells a browser not to
// revalidate within that time, so this fits only a file whose address never gets other content.
constexpr std::string_view forGood = "public, max-age=31536000, immutable";

// A file of the build other than index.html, under the name the build gave it.
const WebFile& anAsset() {
  // Takes the first file flagged immutable. The loop variable is a reference, so the caller gets
  // the element of webFiles() itself and not a dangling copy.
  for (const WebFile& file : webFiles()) {
    if (file.immutable) return file;
  }
  throw std::logic_error("the page was built without assets");
}

// Where the build wrote the file served at `path`.
fs::path builtFile(std::string_view path) {
  // Cuts the five characters of "/web/" without checking them: "/web/a.js" gives "a.js", and
  // "/web/" itself gives an empty name, which stands for index.html. A path shorter than the
  // prefix makes substr throw.
  const std::string_view name = path.substr(std::string_view("/web/").size());
  return fs::path(TOLKA_WEB_OUT) / (name.empty() ? std::string("index.html") : std::string(name));
}

class WebPageTest : public test::ReceiverFixture {};

TEST_F(WebPageTest, PagePathsAnswerWithoutATokenAndEverythingElseKeepsItsRules) {
  const WebFile& asset = anAsset();
  // The bare name, without "/web/", lets the cases below put a real file's name behind wrong
  // prefixes; a 404 there comes from the path, not from an unknown name.
  const std::string assetName(asset.path.substr(5));
  struct Case {
    std::string method, target;
    int status;
    std::string type;  // Content-Type, or Location of a redirect; for 401 the body's "error"
    std::string cacheControl;
  };
  // A query does not affect which page path matches, and the redirect drops it. Below "/web/", a
  // GET for an unknown name gets 404, with dots and slashes refused whether plain or
  // percent-encoded. "/webs" merely shares the first letters, and other methods on page paths are
  // no page requests, so both meet the token check and get 401.
  const Case cases[] = {
      {"GET", "/", 302, "/web/", "no-cache"},
      {"GET", "/?from=camera", 302, "/web/", "no-cache"},
      {"GET", "/web", 302, "/web/", "no-cache"},
      {"GET", "/web/", 200, "text/html; charset=utf-8", "no-cache"},
      {"GET", "/web/?v=1", 200, "text/html; charset=utf-8", "no-cache"},
      {"GET", std::string(asset.path), 200, std::string(asset.contentType), std::string(forGood)},
      {"GET", "/web/" + assetName, 200, std::string(asset.contentType), std::string(forGood)},
      // One address for the page: the one its invitation names.
      {"GET", "/web/index.html", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web/nope.js", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web/../v1/info", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web/%2e%2e/v1/info", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web/x%2F" + assetName, 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web/web/" + assetName, 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", std::string(asset.path) + "/", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/web//", 404, "text/plain; charset=utf-8", "no-cache"},
      {"GET", "/v1/nothing", 401, "unauthorized", ""},
      {"GET", "/webs", 401, "unauthorized", ""},
      {"GET", "/v1/web/", 401, "unauthorized", ""},
      {"POST", "/web/", 401, "unauthorized", ""},
      {"PUT", "/web", 401, "unauthorized", ""},
      {"DELETE", "/", 401, "unauthorized", ""},
      {"POST", std::string(asset.path), 401, "unauthorized", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // Each case needs its own connection, since a 404 is expected to end the one it came on.
    peer::Connection browser = connect();
    const peer::Response response = browser.request(c.method, c.target);
    ASSERT_EQ(response.status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(response.json().at("error"), c.type.c_str());
      // The page's policy belongs to the page's answers alone; a refusal for want of a token must
      // not carry it.
      EXPECT_EQ(response.header("Content-Security-Policy"), "");
      continue;
    }
    EXPECT_EQ(response.header(c.status == 302 ? "Location" : "Content-Type"), c.type);
    EXPECT_EQ(response.header("Cache-Control"), c.cacheControl);
    EXPECT_EQ(response.header("Content-Security-Policy"), policy);
    EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.header("Referrer-Policy"), "no-referrer");
    // Files and redirects leave the connection open for the next request; of the statuses that get
    // this far, only 404 closes it.
    EXPECT_EQ(response.keepAlive, c.status < 400);
  }
}

TEST_F(WebPageTest, EveryBuiltFileIsServedAsBuilt) {
  // Comparing the two sets at the end catches a difference either way: a built file that is not
  // served, or a served one that the folder lacks. The listing does not descend, so a subfolder
  // would count as one entry under its own name.
  std::set<std::string> built;
  for (const auto& entry : fs::directory_iterator(TOLKA_WEB_OUT)) built.insert(entry.path().filename().string());
  std::set<std::string> served;
  // One connection carries all the requests, which works because a 200 keeps it open.
  peer::Connection browser = connect();
  for (const WebFile& file : webFiles()) {
    SCOPED_TRACE(std::string(file.path));
    served.insert(builtFile(file.path).filename().string());
    const std::string bytes = readFile(builtFile(file.path));
    const peer::Response response = browser.request("GET", file.path);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.body, bytes);
    // The tag is the SHA-256 of the content in hex, inside the double quotes that HTTP requires,
    // so it changes whenever the bytes do.
    EXPECT_EQ(response.header("ETag"), "\"" + sha256Hex(bytes) + "\"");
  }
  EXPECT_EQ(served, built);
}

TEST_F(WebPageTest, BrowserHoldingTheFileGetsNotModified) {
  peer::Connection browser = connect();
  // The page and an asset have different caching rules, so both are tried.
  for (const WebFile* file : {findWebFile("/web/"), &anAsset()}) {
    ASSERT_NE(file, nullptr);
    SCOPED_TRACE(std::string(file->path));
    const peer::Response first = browser.request("GET", file->path);
    const std::string etag = first.header("ETag");
    ASSERT_FALSE(etag.empty());
    // Four ways to match: the exact tag, its weak form, a list with the tag second, and the
    // wildcard.
    for (const std::string& held : {etag, "W/" + etag, "\"other\", " + etag, std::string("*")}) {
      const peer::Response again = browser.request("GET", file->path, {{"If-None-Match", held}});
      EXPECT_EQ(again.status, 304) << held;
      EXPECT_EQ(again.body, "");
      EXPECT_EQ(again.header("ETag"), etag);
      EXPECT_EQ(again.header("Cache-Control"), first.header("Cache-Control"));
      EXPECT_EQ(again.header("Content-Security-Policy"), policy);
    }
    // A tag that matches nothing must bring the full body again, or a browser would keep an
    // outdated file.
    const peer::Response changed = browser.request("GET", file->path, {{"If-None-Match", "\"other\""}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, first.body);
  }
}

}  // namespace
}  // namespace tolka::core
