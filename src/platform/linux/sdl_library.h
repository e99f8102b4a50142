#pragma once
// SDL2, loaded on first use rather than at program start: the functions the pad reader calls,
// looked up in the shared library. A build or a machine without SDL2 then runs without pads and
// says why. Loaded once; the table is read-only afterwards, so any thread may use it.

#include <string>

#include <SDL2/SDL.h>

namespace orvan::platform {

// The shared library's name (its soname, as the linker would have recorded it).
inline constexpr const char* SDL2_LIBRARY = "libSDL2-2.0.so.0";

struct SdlLibrary {
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_LogGetOutputFunction) LogGetOutputFunction = nullptr;
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
    decltype(&::SDL_GameControllerEventState) GameControllerEventState = nullptr;
    decltype(&::SDL_JoystickEventState) JoystickEventState = nullptr;
    decltype(&::SDL_GameControllerUpdate) GameControllerUpdate = nullptr;
    decltype(&::SDL_GameControllerGetAttached) GameControllerGetAttached = nullptr;
    decltype(&::SDL_GameControllerClose) GameControllerClose = nullptr;
    decltype(&::SDL_NumJoysticks) NumJoysticks = nullptr;
    decltype(&::SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID = nullptr;
    decltype(&::SDL_IsGameController) IsGameController = nullptr;
    decltype(&::SDL_GameControllerOpen) GameControllerOpen = nullptr;
    decltype(&::SDL_GameControllerName) GameControllerName = nullptr;
    decltype(&::SDL_GameControllerGetButton) GameControllerGetButton = nullptr;
    decltype(&::SDL_GameControllerGetAxis) GameControllerGetAxis = nullptr;
    decltype(&::SDL_LockJoysticks) LockJoysticks = nullptr;
    decltype(&::SDL_UnlockJoysticks) UnlockJoysticks = nullptr;

    // Empty when every function above was found, else why SDL2 cannot be used.
    std::string error;
};

// Loads `library` and looks the functions up; the library stays loaded for the rest of the
// process. SDL's own warnings then go to the program's log (see library_warnings.h).
SdlLibrary load_sdl_library(const char* library = SDL2_LIBRARY);

}  // namespace orvan::platform
