#include "screens/screens.h"

AnswerText Answers[20];
TextFile AppFile;

namespace {

const std::uint8_t kCyan = 3;
const std::uint8_t kLightBlue = 9;
const std::uint8_t kLightCyan = 11;
const std::uint8_t kWhite = 15;

// 29 spaces, then the title between its dots and triple bars (code page 437
// 0xFA and 0xF0).
const std::string kTitle = std::string(29, ' ') + "\xFA\xFA\xFA\xF0 KoRAX APP \xF0\xFA\xFA\xFA";

AnswerText& Answer(int number) { return Answers[number - 1]; }

// Prompt in its colour, then the answer, echoed in white.
void AskInWhite(int number, const std::string& prompt, std::uint8_t colour) {
    SetTextColour(colour);
    CheckIo();
    WriteText(prompt);
    CheckIo();
    SetTextColour(kWhite);
    CheckIo();
    Answer(number) = ReadAnswerLine();
    CheckIo();
}

// A single question, then its file line: label and answer.
void AskSingle(int number, const std::string& prompt, std::uint8_t colour, const std::string& label) {
    AskInWhite(number, prompt, colour);
    WriteText(AppFile, label);
    CheckIo();
    WriteLine(AppFile, Answer(number));
    CheckIo();
}

// "1:", "2:", "3:" in the colour already set; the answers echo in it too.
void AskGroup(int first) {
    for (int i = 0; i < 3; ++i) {
        WriteText(std::to_string(i + 1) + ":");
        CheckIo();
        Answer(first + i) = ReadAnswerLine();
        CheckIo();
    }
}

// The three answers of a group on one file line, a comma between each.
void WriteGroupLine(int first) {
    WriteText(AppFile, Answer(first));
    CheckIo();
    WriteText(AppFile, ",");
    CheckIo();
    WriteText(AppFile, Answer(first + 1));
    CheckIo();
    WriteText(AppFile, ",");
    CheckIo();
    WriteLine(AppFile, Answer(first + 2));
    CheckIo();
}

void AskGroupHeading(const std::string& heading) {
    SetTextColour(kLightBlue);
    CheckIo();
    WriteLine(heading);
    CheckIo();
    WriteLine(AppFile);
    CheckIo();
    WriteLine(AppFile, heading);
    CheckIo();
}

}  // namespace

void ApplicationForm() {
    EnterTextMode();
    CheckIo();
    SetTextColour(kCyan);
    CheckIo();
    WriteLine(kTitle);
    CheckIo();
    WriteLine();
    CheckIo();
    WriteLine();
    CheckIo();

    // Creating empties an earlier application before the first question.
    CreateTextFile(AppFile, "KXNET.APP");
    CheckIo();

    AskSingle(1, "HANDLE:", kLightBlue, "HANDLE:");
    AskSingle(2, "REAL NAME:", kLightBlue, "REAL NAME:");
    AskSingle(3, "BOARD NAME:", kCyan, "BOARD NAME:");
    AskSingle(4, "BBS MAILER NODE:", kLightCyan, "BBS MAILER NODE:");
    AskSingle(5, "BBS PROG:", kLightBlue, "BBS PROG:");
    AskSingle(6, "CITY/STATE:", kCyan, "CITY/STATE:");
    AskSingle(7, "VOICE NUMBER:", kLightCyan, "VOICE NUMBER:");

    WriteLine();
    CheckIo();
    AskGroupHeading("THREE CO'S:");
    SetTextColour(kCyan);
    CheckIo();
    AskGroup(8);
    WriteGroupLine(8);

    WriteLine();
    CheckIo();
    AskGroupHeading("THREE NETS:");
    SetTextColour(kCyan);
    CheckIo();
    AskGroup(11);
    WriteLine();
    CheckIo();
    WriteGroupLine(11);
    WriteLine(AppFile);
    CheckIo();

    AskSingle(14, "MODEM/TYPE:", kLightCyan, "MODEM SPEED/TYPE:");
    AskSingle(15, "HOW MANY TIMES A WEEK DO YOU POLL:", kLightBlue, "POLL:");
    AskSingle(16, "AFFILIATIONS:", kCyan, "AFFILIATIONS:");
    AskSingle(17, "MAILER TYPE:", kLightCyan, "MAILER:");

    SetTextColour(kLightBlue);
    CheckIo();
    WriteText("ADDITIONAL COMMENTS:");
    CheckIo();
    WriteLine(AppFile);
    CheckIo();
    WriteLine(AppFile, "ESSAY:");
    CheckIo();
    WriteLine(AppFile);
    CheckIo();
    WriteLine();
    CheckIo();

    AskInWhite(18, "1:", kLightCyan);
    WriteLine(AppFile, Answer(18));
    CheckIo();
    AskInWhite(19, "2:", kLightCyan);
    AskInWhite(20, "3:", kLightCyan);
    WriteLine(AppFile, Answer(19));
    CheckIo();
    WriteLine(AppFile, Answer(20));
    CheckIo();

    CloseTextFile(AppFile);
    CheckIo();
}
