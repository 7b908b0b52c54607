// Scan-code translation between SDL and the PC set-1 codes of key events.
// Private to platform/.
#pragma once

// The set-1 code (0x100 set for extended keys) of an SDL scancode, 0 when
// the key has none.
int velk_set1_from_sdl(int sdl_scancode);
// The SDL scancode of a set-1 code, 0 (unknown) when there is none.
int velk_sdl_from_set1(int set1_code);
