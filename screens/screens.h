// The three text-mode screens.
#pragma once

#include "platform/console.h"

// The twenty answers of one pass of the form, answer 1 at index 0.
extern AnswerText Answers[20];

// The application file "KXNET.APP", open during one pass of the form.
extern TextFile AppFile;

// Asks the twenty questions and writes "KXNET.APP" as they are answered.
void ApplicationForm();

// Describes the net and waits until a key is waiting, without taking it.
void InfoScreen();

// Flashes the credit line and ends the program with exit code 0.
[[noreturn]] void FarewellScreen();
