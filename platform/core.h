// What the service files share among themselves. Internal to the services
// in platform/; front ends and the program never include it.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/host.h"

namespace kx {

// Marks a service call other than KeyWaiting: a later KeyWaiting that finds
// nothing answers at once again instead of sleeping.
void NoteOp();

// The handler of memory the system refuses outside a memory block (a front
// end's buffers, a library's): run-time error 203 with its report, as for a
// block, never an abort. StartRuntime installs it.
void NoMemory();

// The one way the program ends. Writes `report` to standard output when
// `toStdout` (and the process really exits), tells the front end, then
// throws ProgramEnd or exits.
[[noreturn]] void EndProgram(EndKind kind, int code, const std::string& report, bool toStdout);

// "Runtime error NNN at SSSS:OOOO." and CR LF: the segment is a CRC-16 of
// the source file's base name, the offset its line, so an address stays put
// while other files change.
std::string RunErrorReport(int code, const CodePlace& where);

// Console output by the screen rules, without showing it or acting on a
// break (the break's own "^C" goes through here).
void PutBytes(const std::string& text);

// Acts on a noted break: empties the key queue, writes "^C" and a line end,
// ends with code 255. Returns when no break is noted.
void ActOnBreak();

// What a file operation was doing, and the PC's error code for the host's
// error at that step.
using host::CodeForError;
using host::FileStep;

// Back to power-on: close open files, free memory blocks, forget the line
// template. Called by ResetMachine.
void ResetFiles();
void ResetHeap();
void ResetKeyboard();

}  // namespace kx
