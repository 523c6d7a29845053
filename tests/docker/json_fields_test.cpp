/*
 * Tests readRecord, which fills a struct from a JSON object by way of an ObjectBinding that ties
 * member names to fields. Record has one field for each kind of binding used here, and
 * recordBinding connects them, using a second binding for the nested Inner. The tests tell three
 * outcomes apart: a record, neither record nor error for JSON that is not an object, and an error
 * for text that is not JSON.
 */
#include "docker/json_fields.h"

#include <gtest/gtest.h>

namespace docker {
namespace {

struct Inner {
    std::string Name;
    std::int64_t Size = 0;

    bool operator==(const Inner&) const = default;
};

struct Record {
    std::string Text;
    bool Flag = false;
    std::int64_t Count = 0;
    // Optional, so that a limit of 0 differs from no limit; Count cannot show that difference.
    std::optional<std::int64_t> Limit;
    std::vector<std::string> Items;
    std::vector<std::string> Keys;
    TextPairs Pairs;
    Inner Nested;
    std::vector<Inner> Elements;

    bool operator==(const Record&) const = default;
};

const ObjectBinding<Record>& recordBinding() {
    // The binding of Inner is built first because the record's binding takes it twice, for Nested
    // and for Elements. Both are static, so they are built once and the returned reference stays
    // valid.
    static const ObjectBinding<Inner> inner =
        ObjectBinding<Inner>().text("Name", &Inner::Name).integer("Size", &Inner::Size);
    static const ObjectBinding<Record> record = ObjectBinding<Record>()
                                                    .text("Text", &Record::Text)
                                                    .boolean("Flag", &Record::Flag)
                                                    .integer("Count", &Record::Count)
                                                    .optionalInteger("Limit", &Record::Limit)
                                                    .textList("Items", &Record::Items)
                                                    .keys("Keys", &Record::Keys)
                                                    .textPairs("Pairs", &Record::Pairs)
                                                    .object("Nested", &Record::Nested, inner)
                                                    .objectList("Elements", &Record::Elements, inner);
    return record;
}

// An error fails the test here, but the reading is still returned, so the caller's comparison also
// runs.
std::optional<Record> read(const std::string& json) {
    RecordReading<Record> reading = readRecord(json, recordBinding());
    EXPECT_EQ(reading.error, std::nullopt) << json;
    return reading.record;
}

TEST(ReadRecord, BindsEachMemberByNameAndPassesOverTheRest) {
    Record expected;
    expected.Text = "t";
    expected.Flag = true;
    expected.Count = -7;
    expected.Limit = 0;
    expected.Items = {"a", "b"};
    expected.Keys = {"80/tcp", "53/udp"};
    expected.Pairs = {{"z", "1"}, {"a", "2"}};
    expected.Nested = {"n", 3};
    expected.Elements = {{"e1", 1}, {"e2", 0}};
    // Unknown holds a Text and an Items of its own deeper down, and neither may reach the record's
    // fields of those names. The element e2 has no Size and keeps the default 0.
    EXPECT_EQ(read(R"({"Unknown":{"Text":"no","Deep":[{"Items":["x"]}]},"Text":"t","Flag":true,"Count":-7,)"
                   R"("Limit":0,"Items":["a","b"],"Keys":{"80/tcp":{},"53/udp":{}},"Pairs":{"z":"1","a":"2"},)"
                   R"("Nested":{"Name":"n","Size":3,"Other":[1]},"Elements":[{"Name":"e1","Size":1},{"Name":"e2"}],)"
                   R"("Tail":null})"),
              expected);
}

// A member of another shape than its field reads leaves the field empty;
// a value docker leaves null is empty too.
TEST(ReadRecord, OtherShapesReadAsEmpty) {
    // Integers must be written as integers: 1.5 is refused, and so is 1e3, although its value is
    // whole. 18446744073709551615 does not fit a signed 64-bit field and reads as 0, where a plain
    // conversion would give -1.
    const char* cases[] = {
        R"({"Text":5,"Flag":"true","Count":"7","Limit":null,"Items":"a b","Keys":["80/tcp"],"Pairs":["z"],)"
        R"("Nested":[{"Name":"n"}],"Elements":{"Name":"e"}})",
        R"({"Text":null,"Flag":null,"Count":null,"Limit":"x","Items":null,"Keys":null,"Pairs":null,)"
        R"("Nested":null,"Elements":null})",
        R"({"Text":["t"],"Count":1.5,"Limit":1e3,"Items":[1,true,null,["a"],{"b":"c"}],"Elements":["e",[{"Name":"x"}]]})",
        R"({"Count":18446744073709551615})",
        R"({})",
    };
    for (const char* json : cases) EXPECT_EQ(read(json), Record{}) << json;
}

TEST(ReadRecord, ARepeatedMemberReplacesTheEarlierOne) {
    Record expected;
    expected.Text = "second";
    expected.Items = {"c"};
    // Nested is replaced as a whole, not merged: the name n from the first object is gone, and
    // just the size 2 of the second remains.
    expected.Nested = {"", 2};
    expected.Elements = {{"y", 0}};
    EXPECT_EQ(read(R"({"Text":"first","Items":["a","b"],"Nested":{"Name":"n"},"Elements":[{"Name":"x"}],)"
                   R"("Text":"second","Items":["c"],"Nested":{"Size":2},"Elements":[{"Name":"y"}]})"),
              expected);
}

// A key of a mapping keeps the place it first took and its last value,
// also among many repeats.
TEST(ReadRecord, KeysOfAMappingKeepTheirFirstPlace) {
    Record expected;
    // The object given for c reads as empty text, but the key stays in the list.
    expected.Pairs = {{"b", "3"}, {"a", "2"}, {"c", ""}};
    expected.Keys = {"9/udp", "1/tcp"};
    EXPECT_EQ(read(R"({"Pairs":{"b":"1","a":"2","b":"3","c":{"x":"y"}},"Keys":{"9/udp":{},"1/tcp":{},"9/udp":{}}})"),
              expected);

    std::string many = R"({"Pairs":{)";
    // The 2000 members share three keys, each of which ends with the last i of its remainder: 1998
    // for k0, 1999 for k1 and 1997 for k2.
    for (int i = 0; i < 2000; ++i) many += "\"k" + std::to_string(i % 3) + "\":\"" + std::to_string(i) + "\",";
    // The comma after the last member becomes the brace that closes Pairs; the next line closes
    // the outer object.
    many.back() = '}';
    many += "}";
    Record repeated;
    repeated.Pairs = {{"k0", "1998"}, {"k1", "1999"}, {"k2", "1997"}};
    EXPECT_EQ(read(many), repeated);
}

TEST(ReadRecord, AnythingButAnObjectIsNoRecord) {
    // The array with an object inside is refused as well: a record is not looked for one level
    // down.
    for (const char* json : {"null", "[]", "[{\"Text\":\"t\"}]", "\"Text\"", "5", "true"}) {
        RecordReading<Record> reading = readRecord(json, recordBinding());
        EXPECT_EQ(reading.error, std::nullopt) << json;
        EXPECT_EQ(reading.record, std::nullopt) << json;
    }
}

TEST(ReadRecord, TextThatIsNotJSONIsAnError) {
    // In the third text the object is complete and its Text readable, but the x after it makes the
    // whole text invalid, so no record is returned.
    for (const char* json : {"{", "{\"Text\":}", "{\"Text\":\"t\"} x", ""}) {
        RecordReading<Record> reading = readRecord(json, recordBinding());
        EXPECT_NE(reading.error, std::nullopt) << json;
        EXPECT_EQ(reading.record, std::nullopt) << json;
    }
}

}  // namespace
}  // namespace docker
