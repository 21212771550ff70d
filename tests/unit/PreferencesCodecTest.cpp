/*
 * Pins down the JSON form of stored preferences, in which each value is wrapped in an object whose
 * one member names its type, such as {"int":3}. Single envelopes go through encode and decode,
 * whole documents through serialize and parse. Decoding ends in one of three ways that the tests
 * keep apart: a value, an unknown type that is preserved, or a problem described in text. Two
 * parameterized suites hold the good and the malformed envelopes, and the plain tests cover
 * sorting, merging and text that cannot be written.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/PreferencesCodec.h"

using namespace zuroru;

using nlohmann::json;
using platform::Bytes;
using platform::Dictionary;
using platform::PreferencesCodec;
using platform::PrefValue;

namespace {

// Same alternative and same value; NaN equals NaN here.
bool sameValue(const PrefValue& a, const PrefValue& b) {
    // The alternative comes first, so that int64_t 3 and double 3.0 differ. It also guarantees
    // that std::get<double>(b) below cannot throw.
    if (a.index() != b.index()) return false;
    if (auto* d = std::get_if<double>(&a)) {
        double e = std::get<double>(b);
        // NaN compares unequal even to itself, so the plain comparison would fail a correct round
        // trip.
        if (std::isnan(*d)) return std::isnan(e);
        // -0.0 == 0.0 is true, so only the sign bit shows whether the minus survived.
        return *d == e && std::signbit(*d) == std::signbit(e);
    }
    return a == b;
}

Bytes allBytes() {
    Bytes b;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i) b.push_back(uint8_t(i));
    return b;
}

// The name becomes part of the test's name, so it has to be unique in the suite and made of
// letters, digits and underscores.
struct RoundTrip {
    const char* name;
    PrefValue value;
    const char* envelope;  // the exact text written
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesCodecRoundTrip : public testing::TestWithParam<RoundTrip> {};

// The exact text is checked before it is read back: a mistake made alike in encode and decode
// would cancel out in the round trip alone.
TEST_P(PreferencesCodecRoundTrip, writesTheEnvelopeAndReadsTheSameTypeBack) {
    const auto& c = GetParam();
    json envelope = PreferencesCodec::encode(c.value);
    EXPECT_EQ(envelope.dump(), c.envelope);
    // Through the file text, so number forms (3 vs 3.0) are exercised too.
    auto entry = PreferencesCodec::decode(json::parse(envelope.dump()));
    ASSERT_TRUE(entry.value) << entry.problem;
    EXPECT_TRUE(sameValue(*entry.value, c.value));
}

// NaN and the infinities are written as text because JSON has no numbers for them. The string with
// a NUL needs its explicit length of 3, or it would stop after "a". In dataZeros the bytes 0, 0, 1
// give "AAAB", and the single 0xFF left over gives "/w" and two pads.
INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesCodecRoundTrip,
    testing::Values(
        RoundTrip{"true", true, R"({"bool":true})"}, RoundTrip{"false", false, R"({"bool":false})"},
        RoundTrip{"intZero", int64_t(0), R"({"int":0})"},
        RoundTrip{"intThree", int64_t(3), R"({"int":3})"},
        RoundTrip{"intMin", std::numeric_limits<int64_t>::min(), R"({"int":-9223372036854775808})"},
        RoundTrip{"intMax", std::numeric_limits<int64_t>::max(), R"({"int":9223372036854775807})"},
        RoundTrip{"doubleWhole", 3.0, R"({"double":3.0})"},
        RoundTrip{"doubleHalf", 1.5, R"({"double":1.5})"},
        RoundTrip{"doubleNegZero", -0.0, R"({"double":-0.0})"},
        RoundTrip{"doubleTiny", 5e-324, R"({"double":5e-324})"},
        RoundTrip{"doubleNaN", std::numeric_limits<double>::quiet_NaN(), R"({"double":"nan"})"},
        RoundTrip{"doubleInf", std::numeric_limits<double>::infinity(), R"({"double":"inf"})"},
        RoundTrip{"doubleNegInf", -std::numeric_limits<double>::infinity(), R"({"double":"-inf"})"},
        RoundTrip{"stringEmpty", std::string(), R"({"string":""})"},
        RoundTrip{"stringUnicode", std::string("h\xC3\xA9llo \"q\""),
                  "{\"string\":\"h\xC3\xA9llo \\\"q\\\"\"}"},
        RoundTrip{"stringWithNul", std::string("a\0b", 3), R"({"string":"a\u0000b"})"},
        RoundTrip{"dataEmpty", Bytes{}, R"({"data":""})"},
        RoundTrip{"dataZeros", Bytes{0, 0, 1, 0xFF}, R"({"data":"AAAB/w=="})"},
        RoundTrip{"dictEmpty", Dictionary{}, R"({"dict":{}})"},
        RoundTrip{"dictNested", Dictionary{json{{"s1", 12}, {"s2", {{"a", {1, "x", nullptr}}}}}},
                  R"({"dict":{"s1":12,"s2":{"a":[1,"x",null]}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// No fixed text here: spelling out 344 Base64 characters would prove nothing more.
TEST(PreferencesCodec, allByteValuesSurviveBase64) {
    // 256 bytes are 85 groups of three and one byte over, so the padded end is covered along with
    // every byte value.
    auto entry = PreferencesCodec::decode(PreferencesCodec::encode(allBytes()));
    ASSERT_TRUE(entry.value);
    EXPECT_EQ(std::get<Bytes>(*entry.value), allBytes());
}

// The member name decides the type, not the look of the number. The parser reads both as the
// integer 3, yet the one under "double" has to come back as a double.
TEST(PreferencesCodec, integerAndDoubleStayDistinct) {
    auto asInt = PreferencesCodec::decode(json::parse(R"({"int":3})"));
    auto asDouble = PreferencesCodec::decode(json::parse(R"({"double":3})"));
    ASSERT_TRUE(asInt.value && asDouble.value);
    EXPECT_TRUE(std::holds_alternative<int64_t>(*asInt.value));
    EXPECT_TRUE(std::holds_alternative<double>(*asDouble.value));
}

struct Malformed {
    const char* name;
    const char* envelope;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesCodecMalformed : public testing::TestWithParam<Malformed> {};

// A malformed envelope must not pass as an unknown type, since unknown entries are kept without a
// complaint.
TEST_P(PreferencesCodecMalformed, isReportedAndNotRead) {
    auto entry = PreferencesCodec::decode(json::parse(GetParam().envelope));
    EXPECT_FALSE(entry.value);
    EXPECT_FALSE(entry.unknownType);
    EXPECT_FALSE(entry.problem.empty());
}

// intTooLarge is one above the largest int64_t and must not wrap round to the smallest. Text under
// "double" is no way round the number rule: "1.5" is refused although "nan" and "inf" are read.
// The data cases cover a length that is no multiple of four, a foreign character, a pad before the
// end and three pads.
INSTANTIATE_TEST_SUITE_P(Envelopes, PreferencesCodecMalformed,
                         testing::Values(Malformed{"bareNumber", "42"},
                                         Malformed{"array", "[true]"},
                                         Malformed{"emptyObject", "{}"},
                                         Malformed{"twoMembers", R"({"bool":true,"int":1})"},
                                         Malformed{"boolAsNumber", R"({"bool":1})"},
                                         Malformed{"intAsFraction", R"({"int":1.5})"},
                                         Malformed{"intAsText", R"({"int":"3"})"},
                                         Malformed{"intTooLarge", R"({"int":9223372036854775808})"},
                                         Malformed{"doubleAsText", R"({"double":"1.5"})"},
                                         Malformed{"doubleAsNull", R"({"double":null})"},
                                         Malformed{"stringAsNumber", R"({"string":3})"},
                                         Malformed{"dataBadLength", R"({"data":"abc"})"},
                                         Malformed{"dataBadCharacter", R"({"data":"ab!="})"},
                                         Malformed{"dataPaddingInside", R"({"data":"a=bc"})"},
                                         Malformed{"dataThreePads", R"({"data":"a==="})"},
                                         Malformed{"dataAsNumber", R"({"data":12})"},
                                         Malformed{"dictAsArray", R"({"dict":[1]})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One member with an unfamiliar name is well formed, so it is no problem to report. The flag lets
// the caller hold on to the entry.
TEST(PreferencesCodec, envelopeOfAnUnknownTypeIsKeptAsUnknown) {
    auto entry = PreferencesCodec::decode(json::parse(R"({"date":"2030-01-01T00:00:00Z"})"));
    EXPECT_TRUE(entry.unknownType);
    EXPECT_FALSE(entry.value);
    EXPECT_TRUE(entry.problem.empty());
}

TEST(PreferencesCodec, parseRefusesTextThatIsNoJsonObject) {
    // The last three are valid JSON but not objects, so parsing alone is not enough to accept a
    // document.
    for (const char* text : {"", "{", "not json", "[1,2]", "\"x\"", "null"}) {
        std::string error;
        EXPECT_FALSE(PreferencesCodec::parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PreferencesCodec, parseSortsEntriesIntoValuesUnknownAndProblems) {
    // Each entry is judged by itself: the wrong type in "vesk.b" and the bare number in "vesk.d"
    // cost neither the good value nor the unknown one.
    auto doc = PreferencesCodec::parse(R"({
        "vesk.a": {"bool": true},
        "vesk.b": {"int": "x"},
        "vesk.c": {"colour": [1, 2, 3]},
        "vesk.d": 7
    })");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->values.size(), 1u);
    EXPECT_EQ(doc->values.at("vesk.a"), PrefValue(true));
    ASSERT_EQ(doc->unknown.size(), 1u);
    EXPECT_EQ(doc->unknown.at("vesk.c"), json::parse(R"({"colour":[1,2,3]})"));
    ASSERT_EQ(doc->problems.size(), 2u);
    // rfind with position 0 can match only at the start, so this asks whether the problem begins
    // with the entry's key.
    EXPECT_EQ(doc->problems[0].rfind("vesk.b: ", 0), 0u);
    EXPECT_EQ(doc->problems[1].rfind("vesk.d: ", 0), 0u);
}

TEST(PreferencesCodec, serializeKeepsUnknownEntriesAndLetsValuesReplaceThem) {
    // "k.same" is in both maps. The known value wins, so a key that has been set again does not
    // fall back to its old unknown form.
    std::map<std::string, PrefValue> values{{"k.int", int64_t(3)}, {"k.same", std::string("new")}};
    std::map<std::string, json> unknown{{"k.other", json{{"colour", "red"}}},
                                        {"k.same", json{{"colour", "old"}}}};
    auto text = PreferencesCodec::serialize(values, unknown);
    // Compares parsed documents, which leaves the serializer free in its spacing and order.
    EXPECT_EQ(json::parse(text), json::parse(R"({
        "k.int": {"int": 3},
        "k.other": {"colour": "red"},
        "k.same": {"string": "new"}
    })"));
}

TEST(PreferencesCodec, serializeLeavesOutTextThatIsNotUtf8AndNamesIt) {
    // Bad UTF-8 can sit in a string, deep inside a dictionary or in the key itself; "\xC3" is a
    // lead byte without its second byte. The JSON library throws on such text by default, so one
    // bad entry could otherwise cost the whole document.
    std::map<std::string, PrefValue> values{{"k.bad", std::string("\xFF\xFE")},
                                            {"k.badDict", Dictionary{json{{"x", "\xC3"}}}},
                                            {std::string("k.badKey\xFF"), true},
                                            {"k.good", true}};
    std::vector<std::string> unwritable;
    auto text = PreferencesCodec::serialize(values, {}, &unwritable);
    EXPECT_EQ(json::parse(text), json::parse(R"({"k.good": {"bool": true}})"));
    EXPECT_EQ(unwritable.size(), 3u);
}

TEST(PreferencesCodec, wholeDocumentSurvivesSerializeAndParse) {
    std::map<std::string, PrefValue> values{{"b", true},
                                            {"i", int64_t(-7)},
                                            {"d", 2.0},
                                            {"s", std::string("x")},
                                            {"data", Bytes{0, 0, 0}},
                                            {"dict", Dictionary{json{{"a", 1}}}}};
    auto doc = PreferencesCodec::parse(PreferencesCodec::serialize(values, {}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->problems.empty());
    // Compares the alternatives as well as the contents, so 2.0 coming back as an integer would
    // fail. NaN could not be used here, as it never equals itself.
    EXPECT_EQ(doc->values, values);
}

}  // namespace
