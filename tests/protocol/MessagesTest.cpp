/*
 * Checks how JSON answers become typed values when numbers, types or members are not as expected.
 * Single numbers go through readLooseInt, then whole documents go through the decode of the two
 * answer types. There a member of the wrong type falls back to zero or an empty value, while a
 * document that is not an object makes decode return false. The output structs are reused between
 * decodes, so the tests also show that old values do not survive.
 */
#include "protocol/Messages.h"

#include <gtest/gtest.h>

using protocol::Json;

// Numbers in the operator's answers are read as installed games read them.
TEST(Messages, LooseNumbersAreTruncatedAndClamped) {
    struct Case {
        const char* doc;
        std::int32_t expected;
    };
    // Fractions are cut toward zero, and values beyond 32 bits stop at the nearest limit. The
    // lowest limit is spelt as a subtraction because 2147483648 does not fit an int, so negating
    // it would not give an int either.
    const Case cases[] = {
        {R"({"n":1})", 1},
        {R"({"n":1.0})", 1},
        {R"({"n":2.9})", 2},
        {R"({"n":-2.9})", -2},
        {R"({"n":1e12})", 2147483647},
        {R"({"n":-1e12})", -2147483647 - 1},
        {R"({"n":18446744073709551615})", 2147483647},
        {R"({"n":"7"})", 0},
        {R"({"n":true})", 0},
        {R"({"n":null})", 0},
        {R"({})", 0},
        {R"([1])", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol::readLooseInt(Json::parse(c.doc), "n"), c.expected) << c.doc;
}

TEST(Messages, LeaderboardAnswerReadsLooselyAndDropsWrongTypes) {
    protocol::LeaderboardAnswer a;
    ASSERT_TRUE(protocol::LeaderboardAnswer::decode(
        Json::parse(R"({"users":[{"username":"a"}],"usersLast":"x","prizes":{},
                        "rank":3.0,"rankLast":1e20,"meetVelimo":1.0,"texts":[1],
                        "infoThisMonthLink":"https://l","infoPrizeLink":5})"),
        a));
    EXPECT_EQ(a.users.size(), 1u);
    // A member of the wrong type still ends as an empty container of the right kind, so code that
    // walks it needs no type check.
    EXPECT_TRUE(a.usersLast.is_array() && a.usersLast.empty());
    EXPECT_TRUE(a.prizes.is_array() && a.prizes.empty());
    EXPECT_TRUE(a.texts.is_object() && a.texts.empty());
    EXPECT_EQ(a.rank, 3);
    EXPECT_EQ(a.rankLast, 2147483647);
    EXPECT_EQ(a.meetVelimo, 1);
    EXPECT_EQ(a.infoThisMonthLink, "https://l");
    EXPECT_EQ(a.infoPrizeLink, "");

    // A second answer leaves nothing of the first behind.
    ASSERT_TRUE(protocol::LeaderboardAnswer::decode(Json::object(), a));
    EXPECT_TRUE(a.users.empty());
    EXPECT_EQ(a.rank, 0);
    EXPECT_EQ(a.infoThisMonthLink, "");
    EXPECT_FALSE(protocol::LeaderboardAnswer::decode(Json::array(), a));
}

TEST(Messages, SpecialRewardAnswerRoundTripsAndReadsLoosely) {
    protocol::SpecialRewardAnswer sent;
    // Positional order is rewardId, amount, type, image. The members of first are written at the
    // top level of the document, not in an object of their own.
    sent.first = {12, 100, 1, "https://p/a.png"};
    sent.gifts = {sent.first, {40, 300, 0, "https://p/b.png"}};
    sent.fromAdAmount = 2;
    sent.fromAdType = 1;
    sent.fromAdImage = "https://p/ad.png";
    const Json doc = sent.encode();
    // The members and their order are what installed games read.
    EXPECT_EQ(doc.dump(),
              R"({"rewardId":12,"amount":100,"type":1,"image":"https://p/a.png","gifts":[)"
              R"({"rewardId":12,"amount":100,"type":1,"image":"https://p/a.png"},)"
              R"({"rewardId":40,"amount":300,"type":0,"image":"https://p/b.png"}],)"
              R"("fromAdAmount":2,"fromAdType":1,"fromAdImage":"https://p/ad.png"})");
    protocol::SpecialRewardAnswer got;
    ASSERT_TRUE(protocol::SpecialRewardAnswer::decode(doc, got));
    EXPECT_EQ(got.encode(), doc);

    ASSERT_TRUE(
        protocol::SpecialRewardAnswer::decode(Json::parse(R"({"rewardId":5.0,"amount":"9","image":3,
                        "gifts":[{"rewardId":7,"amount":1e15},"not a gift",[1]],
                        "fromAdAmount":2.5})"),
                                              got));
    EXPECT_EQ(got.first.rewardId, 5);
    EXPECT_EQ(got.first.amount, 0);
    EXPECT_EQ(got.first.image, "");
    // Only the object among the three entries becomes a gift. The count also proves that the two
    // gifts of the earlier decode are gone, and the ASSERT guards the indexing below.
    ASSERT_EQ(got.gifts.size(), 1u);
    EXPECT_EQ(got.gifts[0].rewardId, 7);
    EXPECT_EQ(got.gifts[0].amount, 2147483647);
    EXPECT_EQ(got.fromAdAmount, 2);
    EXPECT_EQ(got.fromAdImage, "");
    EXPECT_FALSE(protocol::SpecialRewardAnswer::decode(Json("x"), got));
}
