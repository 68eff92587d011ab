/*
 * Checks how StaticFiles answers requests under /play, calling its functions directly with
 * hand-built requests, so no server or socket is involved. SetUp fills a scratch folder anew for
 * each test, get() turns a path and a few header values into a request on that folder, and
 * header() reads single values back out of the response. The tests cover content types and the
 * redirect, the choice between a file and its .gz twin, revalidation by ETag, and the paths and
 * methods that are refused.
 */
#include "server/StaticFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using server::HttpFront;
using server::StaticFiles;

class StaticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("velimo-static-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "sub");
        write("index.html", "<html>page</html>");
        write("velimo.wasm", "plain wasm");
        // Written after the plain file, so it is not the older of the two; the gzip cases rely on
        // that order.
        write("velimo.wasm.gz", "gzipped wasm");
        write("sub/secret.txt", "no");
        // A real file next to the root: a 404 for /play/../outside.txt then means refusal, not
        // absence.
        std::ofstream(root_.parent_path() / "outside.txt") << "no";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // request reads it.
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    HttpFront::Response get(const std::string& path, const std::string& encoding = "",
                            const std::string& etag = "", const std::string& method = "GET") {
        HttpFront::Request req;
        req.method = method;
        req.path = path;
        // An empty argument leaves the header out altogether, as from a client that never sent it.
        if (!encoding.empty()) req.headers["accept-encoding"] = encoding;
        if (!etag.empty()) req.headers["if-none-match"] = etag;
        return StaticFiles::serve(root_.string(), req);
    }
    static std::string header(const HttpFront::Response& r, const std::string& name) {
        const auto at = r.extraHeaders.find(name + ": ");
        if (at == std::string::npos) return {};
        // Skips the name and ": ". For "Location: /play/\r\n" the value starts at 8 + 2 = 10 and
        // the line ends at 16, which leaves the 6 characters "/play/".
        const auto from = at + name.size() + 2;
        return r.extraHeaders.substr(from, r.extraHeaders.find("\r\n", from) - from);
    }

    std::filesystem::path root_;
};

TEST_F(StaticFilesTest, ServesThePageAndItsFilesWithTheirTypes) {
    const auto page = get("/play/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>page</html>");
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
    const auto moved = get("/play");
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(header(moved, "Location"), "/play/");
    EXPECT_EQ(StaticFiles::contentType("velimo.wasm"), "application/wasm");
    EXPECT_EQ(StaticFiles::contentType("velimo.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(StaticFiles::contentType("velimo.data"), "application/octet-stream");
    EXPECT_TRUE(StaticFiles::claims("/play/x") && StaticFiles::claims("/play"));
    // "/player" shares the first five characters, so a bare prefix match would claim it.
    EXPECT_FALSE(StaticFiles::claims("/player") || StaticFiles::claims("/game/play/"));
}

TEST_F(StaticFilesTest, GzipGoesOnlyToClientsThatTakeItAndOnlyWhenFresh) {
    struct Case {
        const char* acceptEncoding;
        const char* body;
    };
    const Case cases[] = {
        {"", "plain wasm"},
        {"gzip, deflate, br", "gzipped wasm"},
        {"br;q=1.0, gzip;q=0.8", "gzipped wasm"},
        {"GZIP", "gzipped wasm"},
        {"gzip;q=0", "plain wasm"},
        {"deflate, br", "plain wasm"},
    };
    for (const Case& c : cases) {
        const auto r = get("/play/velimo.wasm", c.acceptEncoding);
        EXPECT_EQ(r.status, 200) << c.acceptEncoding;
        EXPECT_EQ(r.body, c.body) << c.acceptEncoding;
        EXPECT_EQ(r.contentType, "application/wasm");
        EXPECT_EQ(!header(r, "Content-Encoding").empty(), std::string(c.body) == "gzipped wasm")
            << c.acceptEncoding;
        // Expected on plain answers too: a shared cache must not hand one client's encoding to
        // another.
        EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
    }
    // A .gz older than its file was left by an earlier build: the plain file goes.
    utimbuf old{1000, 1000};
    ASSERT_EQ(::utime((root_ / "velimo.wasm.gz").c_str(), &old), 0);
    EXPECT_EQ(get("/play/velimo.wasm", "gzip").body, "plain wasm");
}

TEST_F(StaticFilesTest, AnUnchangedFileIsA304) {
    const auto first = get("/play/velimo.wasm", "gzip");
    const std::string etag = header(first, "ETag");
    // get() drops an empty tag, so without this check the last expectation would pass without
    // testing anything.
    ASSERT_FALSE(etag.empty());
    const auto again = get("/play/velimo.wasm", "gzip", etag);
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // The plain and the gzipped answer are different entities.
    EXPECT_EQ(get("/play/velimo.wasm", "", etag).status, 200);
}

TEST_F(StaticFilesTest, OnlyPlainNamesInTheFolderAreServed) {
    for (const char* path :
         {"/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/sub/secret.txt", "/play/sub",
          "/play/.hidden", "/play/missing.js", "/play//etc/passwd", "/play/index.html%00.js"}) {
        EXPECT_EQ(get(path).status, 404) << path;
    }
    EXPECT_EQ(get("/play/", "", "", "POST").status, 405);
    // Built by hand because get() always passes root_.
    HttpFront::Request req;
    req.method = "GET";
    req.path = "/play/";
    EXPECT_EQ(StaticFiles::serve("", req).status, 404);  // no --web-root
}

}  // namespace
