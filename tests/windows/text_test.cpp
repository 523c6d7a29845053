/*
 * Checks the text that crosses between Windows and the tool: UTF-8 to UTF-16 and back, the wide
 * command line turned into UTF-8 arguments, and system error codes turned into message text. The
 * conversion tests pin exact bytes and units, while most message tests check only the shape of the
 * text, since its wording comes from the system.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "cli/arguments_windows.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace {

TEST(Utf16, RoundTripOfEveryPlane) {
    // Holds characters of 1, 2, 3, 4 and 1 bytes, 11 in all. The four-byte one lies beyond U+FFFF,
    // so it becomes a surrogate pair and the wide text has 6 units.
    const std::string text = "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x90\xb3z";
    const std::wstring wide = platform::wideFromUtf8(text);
    EXPECT_EQ(wide, L"a\u00e9\u65e5\U0001F433z");
    EXPECT_EQ(platform::utf8FromWide(wide), text);
}

TEST(Utf16, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(platform::wideFromUtf8("a\xff" "b"), L"a\uFFFDb");
    // A sequence cut short after two of its three bytes gives one replacement character, not one
    // for each byte.
    EXPECT_EQ(platform::wideFromUtf8("\xe6\x97"), L"\uFFFD");
}

// A Windows name may hold a lone surrogate; it has to come back unit for
// unit, or the tool would name another file than the one it was given.
TEST(Utf16, LoneSurrogatesKeepTheirUnits) {
    const wchar_t high[] = {L'a', 0xD83D, L'b', 0};
    const wchar_t low[] = {0xDC33, 0};
    // Each lone surrogate is encoded as if it were an ordinary three-byte character: 0xD83D
    // becomes ED A0 BD. Strict UTF-8 forbids this form, yet wideFromUtf8 must accept it and not
    // put U+FFFD in its place.
    EXPECT_EQ(platform::utf8FromWide(high), "a\xed\xa0\xbd" "b");
    EXPECT_EQ(platform::utf8FromWide(low), "\xed\xb0\xb3");
    EXPECT_EQ(platform::wideFromUtf8(platform::utf8FromWide(high)), high);
    EXPECT_EQ(platform::wideFromUtf8(platform::utf8FromWide(low)), low);
}

TEST(Utf16, EmptyTextStaysEmpty) {
    EXPECT_EQ(platform::wideFromUtf8(""), L"");
    EXPECT_EQ(platform::utf8FromWide(L""), "");
}

TEST(Arguments, WideCommandLineBecomesUtf8) {
    wchar_t program[] = L"C:\\tools\\stackshot.exe";
    wchar_t flag[] = L"-o";
    wchar_t path[] = L"D:\\\u00fcber\\\u65e5\u672c.yml";
    // Spelled unit by unit to place a high surrogate before "x", where no low one follows.
    wchar_t lone[] = {L'l', L'o', L'n', L'e', 0xD800, L'x', L'.', L'y', L'm', L'l', 0};
    wchar_t empty[] = L"";
    wchar_t* argv[] = {program, flag, path, lone, empty};
    // The count takes in the program name and the final empty argument, which must survive as an
    // empty string.
    const std::vector<std::string> arguments = cli::argumentsFromWide(5, argv);
    EXPECT_EQ(arguments, (std::vector<std::string>{"C:\\tools\\stackshot.exe", "-o",
                                                   "D:\\\xc3\xbc" "ber\\\xe6\x97\xa5\xe6\x9c\xac.yml",
                                                   "lone\xed\xa0\x80x.yml", ""}));
    // What the file writer hands to CreateFileW is the argument as typed.
    EXPECT_EQ(platform::wideFromUtf8(arguments[3]), lone);
}

TEST(SystemMessage, ReadsAsAReasonWithoutFullStopOrLineBreak) {
    for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                       DWORD{ERROR_BAD_EXE_FORMAT}}) {
        const std::string message = platform::systemMessage(code);
        // Stops the test here on an empty message, as back() below needs at least one character.
        ASSERT_FALSE(message.empty()) << code;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
        EXPECT_NE(message.back(), '.') << message;
        EXPECT_NE(message.back(), ' ') << message;
    }
}

TEST(SystemMessage, UnknownCodeStillSaysSomething) {
    // 732806895 is 0x2badbeef in decimal, so the fallback text must carry the code unsigned and in
    // base ten.
    EXPECT_EQ(platform::systemMessage(0x2badbeef), "Windows error 732806895");
}

// The system's texts name their subject by a placeholder; the tool's
// messages hold the subject itself, or leave it out.
TEST(SystemMessage, PlaceholderIsFilledInOrLeftOut) {
    const std::string program = "C:\\bin\\docker.exe";
    const std::string filled = platform::systemMessage(ERROR_BAD_EXE_FORMAT, program);
    EXPECT_NE(filled.find(program), std::string::npos) << filled;
    EXPECT_EQ(filled.find('%'), std::string::npos) << filled;

    const std::string cut = platform::systemMessage(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(cut.find('%'), std::string::npos) << cut;
    ASSERT_FALSE(cut.empty());
    EXPECT_NE(cut.front(), ' ');
    EXPECT_NE(cut.back(), ' ');
    // Cutting a placeholder out from between two words would leave both of its spaces behind.
    EXPECT_EQ(cut.find("  "), std::string::npos) << cut;
}

TEST(SystemMessage, TextWithoutPlaceholderIsUnchangedBySubject) {
    EXPECT_EQ(platform::systemMessage(ERROR_FILE_NOT_FOUND, "C:\\x"), platform::systemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(platform::systemMessage(ERROR_FILE_NOT_FOUND).back() == '.', false);
}

}  // namespace
