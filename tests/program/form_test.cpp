// The application form: the file it writes, and what its screen shows.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "fixture.h"
#include "platform/machine.h"

namespace kxtest {
namespace {

using Answers = std::array<std::string, 20>;

// Types the twenty answers in the form's order, each as a finished line. An empty answer still
// gives a step, so the questions and the answers stay in step.
std::vector<Step> Answering(const Answers& a) {
    std::vector<Step> s;
    for (const auto& answer : a) s = s + Line(answer);
    return s;
}

// One operator's application.
const Answers kOneApplication = {"Zero Cool",
                                 "Dade Murphy",
                                 "The Gibson",
                                 "1:234/567",
                                 "WWIV 4.20",
                                 "New York, NY",
                                 "212-555-0199",
                                 "Alpha",
                                 "Beta",
                                 "Gamma",
                                 "KoRAX",
                                 "FidoNet",
                                 "WWIVnet",
                                 "14400 v.32bis",
                                 "7",
                                 "none",
                                 "FrontDoor",
                                 "Long live the scene.",
                                 "",
                                 "bye"};

// The expected bytes are written out in full here, not built by ApplicationFile, so a mistake in
// that helper cannot hide one in the form. Key 's' opens the form from the menu. A used-up script
// shows that the program took every answer.
TEST_F(ProgramTest, TheFileForOneApplicationIsByteExact) {
    const Answers& a = kOneApplication;
    const RunResult r = Run(std::vector<Step>{Key('s')} + Answering(a));
    ASSERT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(
        ReadFile("KXNET.APP"),
        "HANDLE:Zero Cool\r\nREAL NAME:Dade Murphy\r\nBOARD NAME:The Gibson\r\nBBS MAILER NODE:1:234/567\r\n"
        "BBS PROG:WWIV 4.20\r\nCITY/STATE:New York, NY\r\nVOICE NUMBER:212-555-0199\r\n\r\nTHREE CO'S:\r\n"
        "Alpha,Beta,Gamma\r\n\r\nTHREE NETS:\r\nKoRAX,FidoNet,WWIVnet\r\n\r\nMODEM SPEED/TYPE:14400 "
        "v.32bis\r\n"
        "POLL:7\r\nAFFILIATIONS:none\r\nMAILER:FrontDoor\r\n\r\nESSAY:\r\n\r\nLong live the "
        "scene.\r\n\r\nbye\r\n");
    // Back at the menu, arrow at apply.
    EXPECT_EQ(LogLines("initgraph").size(), 2U);
    // The size check comes first because back() needs an element. The arrow is the last thing
    // drawn for a cursor state, so the final drawing tells where the cursor stands.
    const auto d = Drawings();
    ASSERT_GE(d.size(), 2U);
    EXPECT_EQ(d.back(), "Arrow.krx@300,80");
}

// What is typed and what the file should hold are separate, since an overlong answer loses its
// end. The first field becomes part of the test's name, so it is made of letters, digits and
// underscores.
struct FileCase {
    const char* what;
    Answers typed;
    Answers kept;
};

Answers All(const std::string& s) {
    Answers a;
    a.fill(s);
    return a;
}

// Joins the program fixture to the table of cases, so each case runs in a fresh directory of its
// own.
class FormFile : public ProgramTest, public ::testing::WithParamInterface<FileCase> {};

// A failed ASSERT prints the run's report, which tells why the program stopped before the script
// did.
TEST_P(FormFile, HoldsTheAnswersAsTyped) {
    const RunResult r = Run(std::vector<Step>{Key('s')} + Answering(GetParam().typed));
    ASSERT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(ReadFile("KXNET.APP"), ApplicationFile(GetParam().kept));
}

// Puts commas into one answer of each group. The group lines become "one,two,x,x" and "x,,,x": the
// commas are written as typed, neither escaped nor removed.
Answers WithCommas() {
    Answers a = All("x");
    a[7] = "one,two";
    a[11] = ",";
    return a;
}

// Bytes from 0x80 up must go from the keyboard to the file unchanged. 0xFF is among them because
// it equals -1 where char is signed, and is easily taken for an end marker.
Answers HighBytes() {
    Answers a = All("caf\x82 \xE1\xFA\xF0\xFF");
    a[0] = "\x80\xB0\xDB";
    return a;
}

// An answer holds at most 126 characters: of 127 typed, the last is dropped and the rest is kept.
// The function at the end names each case by its first field.
INSTANTIATE_TEST_SUITE_P(Table, FormFile,
                         ::testing::Values(FileCase{"all_empty", All(""), All("")},
                                           FileCase{"commas_inside_group_answers", WithCommas(),
                                                    WithCommas()},
                                           FileCase{"a_127th_character_is_dropped",
                                                    All(std::string(127, 'w')), All(std::string(126, 'w'))},
                                           FileCase{"code_page_437_bytes", HighBytes(), HighBytes()}),
                         [](const auto& info) { return std::string(info.param.what); });

// An empty group still writes its two separators, so its line is ",,", and the three empty essay
// lines each keep their line end. The text is spelled out here as a check that does not lean on
// ApplicationFile.
TEST_F(ProgramTest, AllEmptyAnswersStillGiveTwentyFourLines) {
    Run(std::vector<Step>{Key('s')} + Answering(All("")));
    EXPECT_EQ(ReadFile("KXNET.APP"),
              "HANDLE:\r\nREAL NAME:\r\nBOARD NAME:\r\nBBS MAILER NODE:\r\nBBS PROG:\r\nCITY/STATE:\r\n"
              "VOICE NUMBER:\r\n\r\nTHREE CO'S:\r\n,,\r\n\r\nTHREE NETS:\r\n,,\r\n\r\nMODEM "
              "SPEED/TYPE:\r\nPOLL:\r\n"
              "AFFILIATIONS:\r\nMAILER:\r\n\r\nESSAY:\r\n\r\n\r\n\r\n\r\n");
}

// The second set is much shorter than the first, so bytes left over from the first application
// would show at the end of the file. The second 's' also needs the program to be back at the menu.
TEST_F(ProgramTest, ApplyingTwiceKeepsOnlyTheSecondApplication) {
    const Answers first = All("first pass, longer answers than the second one");
    const Answers second = All("2nd");
    const RunResult r = Run(std::vector<Step>{Key('s')} + Answering(first) + Key('s') + Answering(second));
    ASSERT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(ReadFile("KXNET.APP"), ApplicationFile(second));
}

TEST_F(ProgramTest, AnExistingFileIsEmptiedBeforeTheFirstQuestion) {
    WriteFile("KXNET.APP", "an earlier application\r\n");
    // Any value but 0 will do: if the step that measures the file never ran, the check below would
    // fail.
    std::uintmax_t sizeAtFirstQuestion = 99;
    const RunResult r =
        Run({Key('s'), Do([&] { sizeAtFirstQuestion = std::filesystem::file_size(Path("KXNET.APP")); }),
             Break()});
    EXPECT_EQ(sizeAtFirstQuestion, 0U);
    // The break comes before any answer, so nothing is waiting to be written and the file stays
    // empty. The earlier application is gone all the same.
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(ReadFile("KXNET.APP"), "");
}

TEST_F(ProgramTest, AReadOnlyFileEndsTheFormBeforeTheFirstQuestionAndIsKept) {
    WriteFile("KXNET.APP", "an earlier application\r\n");
    // Takes away the right to write, so opening the file for output fails. This relies on the
    // tests running as an ordinary user, since root is not held back by these bits.
    std::filesystem::permissions(Path("KXNET.APP"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
    const RunResult r = Run({Key('s')});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.report.substr(0, 21), "Runtime error 005 at ");
    // The old text survives because the open was refused before anything could be emptied.
    EXPECT_EQ(ReadFile("KXNET.APP"), "an earlier application\r\n");
    // The title is up, the first prompt never came.
    EXPECT_NE(RowText(0).find("KoRAX APP"), std::string::npos);
    EXPECT_EQ(ScreenText().find("HANDLE:"), std::string::npos);
}

TEST_F(ProgramTest, ABreakHalfWayKeepsWhatReachedTheDisk) {
    // Three answers of 100 characters make 334 bytes: two 128-byte write-outs.
    const std::string hundred(100, 'h');
    Answers a = All(hundred);
    // The lines take 7 + 100 + 2 = 109, 10 + 100 + 2 = 112 and 11 + 100 + 2 = 113 bytes. The last
    // 78 of the 334 are still in the buffer at the break and are lost, and "half" was never
    // finished as an answer.
    const RunResult r = Run(std::vector<Step>{Key('s')} + Line(hundred) + Line(hundred) + Line(hundred) +
                            Type("half") + Break());
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.report, "");
    // ApplicationFile builds the whole form, but its first 256 bytes lie within the first three
    // answers, so the other seventeen do not matter.
    EXPECT_EQ(ReadFile("KXNET.APP"), ApplicationFile(a).substr(0, 256));
    // "^C" and a line end follow the half-typed answer.
    EXPECT_EQ(RowText(kx::M().cursorY - 1), "BBS MAILER NODE:half^C");
}

TEST_F(ProgramTest, AFullDiskEndsWithRunTimeError101AtTheFirstWriteOut) {
    // /dev/full can be opened, but every write to it fails for want of space. TearDown removes the
    // link and not the device.
    std::filesystem::create_symlink("/dev/full", Path("KXNET.APP"));
    const std::string long_(100, 'a');
    // 109 + 112 bytes: the second answer's line fills the 128-byte buffer,
    // so the program ends before the third question.
    const RunResult r = Run(std::vector<Step>{Key('s')} + Line(long_) + Line(long_) + Line("never asked"));
    EXPECT_EQ(r.code, 101);
    EXPECT_EQ(r.report.substr(0, 21), "Runtime error 101 at ");
    // The third prompt is absent and the second is there, which places the end between the two.
    // The first line's 109 bytes fit the buffer, so the error could not come sooner.
    EXPECT_EQ(ScreenText().find("BOARD NAME:"), std::string::npos);
    EXPECT_NE(ScreenText().find("REAL NAME:"), std::string::npos);
}

// The screen after the whole form, every cell: the title and the first
// questions scrolled off, prompts in their colours, group answers echoed
// in cyan and all others in white, a long essay line wrapped, and each row
// that scrolled in blank in the colour current at that moment (7 is the
// light grey of the cleared screen, F white, B light cyan, 9 light blue,
// 3 cyan).
TEST_F(ProgramTest, TheFinishedFormScreenCellByCell) {
    // One essay line is made 91 characters long. After "1:" the row has room for 78 of them, and
    // the other 13, "bson is ours.", go to the next row.
    Answers a = kOneApplication;
    a[17] = "Hack the planet! Mess with the best, die like the rest. Crash and burn, the Gibson is ours.";
    std::vector<ScreenRow> screen;
    // -1 is no position on the screen, so a step that never ran could not pass for a cursor at
    // column 0.
    int cursorX = -1, cursorY = -1;
    // The screen and cursor are copied by a step of the script, right after the last answer,
    // because the program is still running and may change them later. Several prompts differ from
    // the file's labels: "MODEM/TYPE:" here is "MODEM SPEED/TYPE:" in the file.
    const RunResult r = Run(std::vector<Step>{Key('s')} + Answering(a) + Do([&] {
                                screen = ScreenRows();
                                cursorX = kx::M().cursorX;
                                cursorY = kx::M().cursorY;
                            }));
    ASSERT_TRUE(r.scriptExhausted) << r.report;
    // clang-format off
    ExpectScreen(screen, {
        {"BBS MAILER NODE:1:234/567",
         "BBBBBBBBBBBBBBBBFFFFFFFFF7777777777777777777777777777777777777777777777777777777"},
        {"BBS PROG:WWIV 4.20",
         "999999999FFFFFFFFF77777777777777777777777777777777777777777777777777777777777777"},
        {"CITY/STATE:New York, NY",
         "33333333333FFFFFFFFFFFF777777777777777777777777777777777777777777777777777777777"},
        {"VOICE NUMBER:212-555-0199",
         "BBBBBBBBBBBBBFFFFFFFFFFFF7777777777777777777777777777777777777777777777777777777"},
        {"",
         "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"THREE CO'S:",
         "99999999999777777777777777777777777777777777777777777777777777777777777777777777"},
        {"1:Alpha",
         "33333337777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"2:Beta",
         "33333377777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"3:Gamma",
         "33333337777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"",
         "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"THREE NETS:",
         "99999999999777777777777777777777777777777777777777777777777777777777777777777777"},
        {"1:KoRAX",
         "33333337777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"2:FidoNet",
         "33333333377777777777777777777777777777777777777777777777777777777777777777777777"},
        {"3:WWIVnet",
         "33333333377777777777777777777777777777777777777777777777777777777777777777777777"},
        {"",
         "77777777777777777777777777777777777777777777777777777777777777777777777777777777"},
        {"MODEM/TYPE:14400 v.32bis",
         "BBBBBBBBBBBFFFFFFFFFFFFF77777777777777777777777777777777777777777777777777777777"},
        {"HOW MANY TIMES A WEEK DO YOU POLL:7",
         "9999999999999999999999999999999999F777777777777777777777777777777777777777777777"},
        {"AFFILIATIONS:none",
         "3333333333333FFFF777777777777777777777777777777777777777777777777777777777777777"},
        {"MAILER TYPE:FrontDoor",
         "BBBBBBBBBBBBFFFFFFFFF77777777777777777777777777777777777777777777777777777777777"},
        {"ADDITIONAL COMMENTS:",
         "99999999999999999999FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"1:Hack the planet! Mess with the best, die like the rest. Crash and burn, the Gi",
         "BBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"bson is ours.",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"2:",
         "BBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"3:bye",
         "BBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        {"",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
    });
    // clang-format on
    EXPECT_EQ(cursorX, 0);
    // The last answer's line end stood on the bottom row, so the screen scrolled once more and
    // left the cursor on the new blank row.
    EXPECT_EQ(cursorY, 24);
}

TEST_F(ProgramTest, TheTitleAndALongAnswerWrap) {
    std::string title;
    std::string row3, row4;
    // The longest answer the form keeps, so nothing is dropped: 7 characters of prompt and 73 of
    // the answer fill the 80 columns, and 53 are left for the next row.
    const std::string answer(126, 'z');
    // The title is copied at the first question. The answer is typed without its line end, so the
    // two rows are read while it is still being entered.
    Run(std::vector<Step>{Key('s'), Do([&] { title = RowText(0); })} + Type(answer) + Do([&] {
            row3 = RowText(3);
            row4 = RowText(4);
        }));
    EXPECT_EQ(title, std::string(29, ' ') + "\xFA\xFA\xFA\xF0 KoRAX APP \xF0\xFA\xFA\xFA");
    // Column 29 is the first after the blanks, so this is the colour of the title's first
    // character.
    EXPECT_EQ(AttrAt(29, 0), 3);
    EXPECT_EQ(row3, "HANDLE:" + std::string(73, 'z'));
    EXPECT_EQ(row4, std::string(53, 'z'));
}

}  // namespace
}  // namespace kxtest
