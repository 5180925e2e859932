#include "keyboard.h"

void keyboard(unsigned char, int, int) {}
