// The tests' virtual joystick on SDL's virtual devices.
#include "platform/velk_virtual_stick.h"

#include "platform/velk_internal.h"

#include <SDL.h>

// Attaching takes a reference on SDL's joystick subsystem and detaching gives it back; in between,
// one static record holds the open joystick.
struct velk_virtual_stick {
  SDL_Joystick *joystick;
};

velk_virtual_stick *velk_virtual_stick_attach() {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    velk_error_sdl("SDL_InitSubSystem");
    return nullptr;
  }
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5, 0);
  SDL_Joystick *joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joystick) {
    // Reported before the cleanup, whose own SDL calls could replace the error text.
    velk_error_sdl("SDL_JoystickAttachVirtual");
    if (index >= 0)
      SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  static velk_virtual_stick stick;  // one at a time is all a test needs
  stick.joystick = joystick;
  return &stick;
}

int velk_virtual_stick_set_axis(velk_virtual_stick *stick, int axis, int16_t value) {
  // SDL's 0 for success becomes 1; a null or detached stick gives 0 without reaching SDL.
  return stick && stick->joystick && SDL_JoystickSetVirtualAxis(stick->joystick, axis, value) == 0;
}

void velk_virtual_stick_detach(velk_virtual_stick *stick) {
  if (!stick || !stick->joystick)
    return;
  SDL_JoystickClose(stick->joystick);
  // Cleared so that a repeated detach returns early and gives the subsystem reference back only
  // once.
  stick->joystick = nullptr;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
