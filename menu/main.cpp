/*
 * Hands control to RunProgram, which is declared never to return.
 */
#include "menu/menu.h"

int main() { RunProgram(); }
