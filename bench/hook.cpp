// Preloaded into the program under measurement. Passes every call on to SDL
// and writes one line per event of interest to the descriptor named by
// KXBENCH_FD, each with a CLOCK_MONOTONIC time in nanoseconds:
//   present NS [HASH]    a window surface update returned (HASH of the whole
//                        surface when KXBENCH_HASH is set)
//   key NS SYM           an SDL_KEYDOWN was handed to the program
//   wait NS MS           the program went to wait for events (-1: forever)
//   aopen NS             an audio device was asked for
//   audio NS FIRST N     the audio callback was entered for samples FIRST..FIRST+N
//   aclose NS            the audio device was closed
//   hide NS              the window was hidden
//   destroy NS           the window was destroyed
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int Fd() {
    static const int fd = [] {
        const char* v = std::getenv("KXBENCH_FD");
        return v != nullptr ? std::atoi(v) : -1;
    }();
    return fd;
}

bool Hashing() {
    static const bool on = std::getenv("KXBENCH_HASH") != nullptr;
    return on;
}

std::uint64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

void Emit(const char* fmt, auto... args) {
    if (Fd() < 0) return;
    char line[160];
    const int n = std::snprintf(line, sizeof line, fmt, args...);
    // One write per line: lines shorter than PIPE_BUF never interleave.
    if (n > 0) (void)!write(Fd(), line, static_cast<std::size_t>(n));
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::uint64_t SurfaceHash(SDL_Window* w) {
    static auto get = Real<SDL_Surface* (*)(SDL_Window*)>("SDL_GetWindowSurface");
    SDL_Surface* s = get(w);
    if (s == nullptr) return 0;
    std::uint64_t h = 1469598103934665603ULL;
    const auto* p = static_cast<const std::uint8_t*>(s->pixels);
    const int rowBytes = s->w * s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y, p += s->pitch)
        for (int x = 0; x < rowBytes; ++x) h = (h ^ p[x]) * 1099511628211ULL;
    return h;
}

void Presented(SDL_Window* w) {
    const std::uint64_t t = Now();
    if (Hashing())
        Emit("present %llu %llx\n", static_cast<unsigned long long>(t),
             static_cast<unsigned long long>(SurfaceHash(w)));
    else
        Emit("present %llu\n", static_cast<unsigned long long>(t));
}

void Handed(int got, const SDL_Event* e) {
    if (got != 0 && e != nullptr && e->type == SDL_KEYDOWN && e->key.repeat == 0)
        Emit("key %llu %d\n", static_cast<unsigned long long>(Now()), static_cast<int>(e->key.keysym.sym));
}

// The program's callback and its place in the stream.
SDL_AudioCallback userCallback = nullptr;
std::uint64_t samplesSoFar = 0;
int bytesPerSample = 2;

void WatchedCallback(void* user, Uint8* stream, int len) {
    const int n = len / bytesPerSample;
    Emit("audio %llu %llu %d\n", static_cast<unsigned long long>(Now()),
         static_cast<unsigned long long>(samplesSoFar), n);
    samplesSoFar += static_cast<std::uint64_t>(n);
    userCallback(user, stream, len);
}

}  // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window* w) {
    static auto real = Real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int r = real(w);
    Presented(w);
    return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    static auto real = Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int r = real(w, rects, n);
    Presented(w);
    return r;
}

int SDL_PollEvent(SDL_Event* e) {
    static auto real = Real<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int r = real(e);
    Handed(r, e);
    return r;
}

int SDL_WaitEvent(SDL_Event* e) {
    static auto real = Real<int (*)(SDL_Event*)>("SDL_WaitEvent");
    Emit("wait %llu -1\n", static_cast<unsigned long long>(Now()));
    const int r = real(e);
    Handed(r, e);
    return r;
}

int SDL_WaitEventTimeout(SDL_Event* e, int ms) {
    static auto real = Real<int (*)(SDL_Event*, int)>("SDL_WaitEventTimeout");
    Emit("wait %llu %d\n", static_cast<unsigned long long>(Now()), ms);
    const int r = real(e, ms);
    Handed(r, e);
    return r;
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed) {
    static auto real =
        Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
            "SDL_OpenAudioDevice");
    Emit("aopen %llu\n", static_cast<unsigned long long>(Now()));
    SDL_AudioSpec want = *desired;
    userCallback = desired->callback;
    samplesSoFar = 0;
    bytesPerSample = static_cast<int>(SDL_AUDIO_BITSIZE(desired->format) / 8) * desired->channels;
    if (userCallback != nullptr) want.callback = &WatchedCallback;
    return real(device, iscapture, &want, obtained, allowed);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    static auto real = Real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice");
    real(dev);
    Emit("aclose %llu\n", static_cast<unsigned long long>(Now()));
}

void SDL_HideWindow(SDL_Window* w) {
    static auto real = Real<void (*)(SDL_Window*)>("SDL_HideWindow");
    Emit("hide %llu\n", static_cast<unsigned long long>(Now()));
    real(w);
}

void SDL_DestroyWindow(SDL_Window* w) {
    static auto real = Real<void (*)(SDL_Window*)>("SDL_DestroyWindow");
    Emit("destroy %llu\n", static_cast<unsigned long long>(Now()));
    real(w);
}

}  // extern "C"
