// The server hands out the pictures of its content folder, and nothing else.

#include <httplib.h>

#include <string>

#include <gtest/gtest.h>

#include "support/OnlineFixture.h"

using velimo_test::LoopbackGameServer;

TEST(ServerPictures, ContentPicturesOnlyByPlainName) {
    LoopbackGameServer server(1767225600);
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string base = server.baseUrl();
    // Cuts the last six characters off the base URL, the length of "/game/", so the paths below
    // start at the server's root.
    httplib::Client http(base.substr(0, base.size() - 6));
    const auto ok = http.Get("/img/gift_coins.png");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
    // A PNG file opens with the byte 0x89, so its letters sit at positions 1 to 3.
    EXPECT_EQ(ok->body.substr(1, 3), "PNG");
    // "%2e%2e" decodes to "..", so the climb is tried both plain and encoded. An existing file of
    // another kind would have to answer 404 too.
    for (const char* path : {"/img/missing.png", "/img/../seed.json", "/img/%2e%2e/seed.json",
                             "/img/seed.json", "/img/.hidden.png", "/img/"}) {
        const auto r = http.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
    }
    EXPECT_EQ(http.Post("/img/gift_coins.png", "", "text/plain")->status, 405);
}
