// The machine services that the program's own code uses: text console,
// keyboard, speaker, disk files, memory blocks and the end of the program.
//
// Every console and file operation leaves an error code; the caller tests it
// at once with CheckIo(), which ends the program with the run-time error
// report when the code is not 0.
#pragma once

#include <cstdint>
#include <string>

// A place in the program's source, taken at the call: the run-time error
// report names it. (Built on the compilers' builtins rather than
// std::source_location, which clang 14 cannot use with this C++ library.)
struct CodePlace {
    const char* file;
    unsigned line;
    static constexpr CodePlace Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// One typed answer: at most 255 characters of code page 437 (the line
// editor gives at most 126).
using AnswerText = std::string;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
extern std::uint8_t TextAttribute;
extern std::uint8_t NormalAttribute;

// An open disk text file (written through a 128-byte buffer).
struct TextFile {
    int slot = -1;
};

// An open disk file read as bytes.
struct ByteFile {
    int slot = -1;
};

// --- program life ---------------------------------------------------------
void StartRuntime();
void StartConsole();
[[noreturn]] void ExitProgram(int code);

// Gives the error code of the last console or file operation and clears it.
int IoResult();

// Ends the program with "Runtime error NNN at SSSS:OOOO." on standard output
// and the code as exit code. The address names the place of the call.
[[noreturn]] void RunError(int code, CodePlace where = CodePlace::Here());

// The test after an operation: ends the program when the last code is not 0.
void CheckIo(CodePlace where = CodePlace::Here());

// --- text console ---------------------------------------------------------
void EnterTextMode();
void SetTextColour(std::uint8_t colour);
void ClearScreen();
void WriteText(const std::string& text);
void WriteLine(const std::string& text = "");

// --- keyboard -------------------------------------------------------------
AnswerText ReadAnswerLine();
std::uint8_t TakeKey();
bool KeyWaiting();

// --- time and speaker -----------------------------------------------------
void PauseMs(std::uint16_t ms);
void StartTone(std::uint16_t hz);
void StopTone();

// --- disk files -----------------------------------------------------------
void CreateTextFile(TextFile& file, const std::string& name);
void WriteText(TextFile& file, const std::string& text);
void WriteLine(TextFile& file, const std::string& text = "");
void CloseTextFile(TextFile& file);

void OpenByteFile(ByteFile& file, const std::string& name);
std::int32_t ByteFileSize(ByteFile& file);
void ReadBytes(ByteFile& file, std::uint8_t* block, std::uint16_t count);
void CloseByteFile(ByteFile& file);

// --- memory blocks --------------------------------------------------------
// Size 0 gives nullptr. No room ends the program with run-time error 203.
// The report names the place of the call.
std::uint8_t* AllocateBlock(std::uint16_t size, CodePlace where = CodePlace::Here());
void ReleaseBlock(std::uint8_t* block, std::uint16_t size);
