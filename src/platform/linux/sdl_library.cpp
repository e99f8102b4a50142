/*
 * Loads SDL2 at run time and fills a table of its functions, so the program can start without the
 * library. load_sdl_library opens it, looks up each function by name and then puts sdl_output in
 * place as SDL's log callback. From then on warnings and worse go to report_library_warning, and
 * lower priorities go to the callback that was there before. Failures come back as text in
 * `error`.
 */
#include "platform/linux/sdl_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "platform/library_warnings.h"

namespace orvan::platform {

namespace {

// SDL's own output for the messages below the warning level, as it was before ours.
SDL_LogOutputFunction g_sdl_default = nullptr;
// Belongs to g_sdl_default and must be handed back with it on each call.
void* g_sdl_default_data = nullptr;

void sdl_output(void*, int category, SDL_LogPriority priority, const char* message) {
    if (priority >= SDL_LOG_PRIORITY_WARN) {
        report_library_warning("SDL:" + std::to_string(category), message ? message : "");
        return;
    }
    if (g_sdl_default) g_sdl_default(g_sdl_default_data, category, priority, message);
}

}  // namespace

// The handle is not closed, so the function pointers and the installed callback stay valid after
// the return.
SdlLibrary load_sdl_library(const char* library) {
    SdlLibrary sdl;
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        sdl.error = std::string("SDL2 est introuvable (") + library + " ne se charge pas" +
                    (why ? std::string(" : ") + why : std::string()) + ") : les manettes ne peuvent pas être lues";
        return sdl;
    }
    std::string missing;
    // Collects each absent name instead of stopping at the first, so the error lists them all.
    const auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
        if (!fn) missing += missing.empty() ? name : std::string(", ") + name;
    };
    find(sdl.GetError, "SDL_GetError");
    find(sdl.SetHint, "SDL_SetHint");
    find(sdl.InitSubSystem, "SDL_InitSubSystem");
    find(sdl.LogGetOutputFunction, "SDL_LogGetOutputFunction");
    find(sdl.LogSetOutputFunction, "SDL_LogSetOutputFunction");
    find(sdl.GameControllerEventState, "SDL_GameControllerEventState");
    find(sdl.JoystickEventState, "SDL_JoystickEventState");
    find(sdl.GameControllerUpdate, "SDL_GameControllerUpdate");
    find(sdl.GameControllerGetAttached, "SDL_GameControllerGetAttached");
    find(sdl.GameControllerClose, "SDL_GameControllerClose");
    find(sdl.NumJoysticks, "SDL_NumJoysticks");
    find(sdl.JoystickGetDeviceInstanceID, "SDL_JoystickGetDeviceInstanceID");
    find(sdl.IsGameController, "SDL_IsGameController");
    find(sdl.GameControllerOpen, "SDL_GameControllerOpen");
    find(sdl.GameControllerName, "SDL_GameControllerName");
    find(sdl.GameControllerGetButton, "SDL_GameControllerGetButton");
    find(sdl.GameControllerGetAxis, "SDL_GameControllerGetAxis");
    find(sdl.LockJoysticks, "SDL_LockJoysticks");
    find(sdl.UnlockJoysticks, "SDL_UnlockJoysticks");
    // The table is emptied on a partial match, so the caller does not get a mix of set and null
    // pointers.
    if (!missing.empty()) {
        // Kept loaded all the same: another part of the process may hold it too.
        sdl = SdlLibrary{};
        sdl.error = std::string("SDL2 (") + library + ") est trop ancien : il y manque " + missing +
                    " ; les manettes ne peuvent pas être lues";
        return sdl;
    }
    SDL_LogOutputFunction current = nullptr;
    void* data = nullptr;
    sdl.LogGetOutputFunction(&current, &data);
    // On a second load SDL may already hold our callback. Saving it as the default would make
    // sdl_output call itself without end.
    if (current != sdl_output) {
        g_sdl_default = current;
        g_sdl_default_data = data;
        sdl.LogSetOutputFunction(sdl_output, nullptr);
    }
    return sdl;
}

}  // namespace orvan::platform
