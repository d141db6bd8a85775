// Loads a debug file through the watch library's exports, as the IDE does, for the readers' test:
//   jx_watch_load LIBRARY cod|coff FILE
// prints the result code and ends with 0 when the file loaded.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The library's result of a load that went well (TAVWATCH_OK of its C header, which a test of
// the readers does not include: the library is reached only through its exports, by name).
constexpr uint16_t kLoaded = 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "cod") != 0 && std::strcmp(argv[2], "coff") != 0)) {
    std::fprintf(stderr, "usage: jx_watch_load LIBRARY cod|coff FILE\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "jx_watch_load: %s\n", dlerror());
    return 2;
  }
  uint16_t result = 0;
  if (std::strcmp(argv[2], "cod") == 0) {
    auto load = reinterpret_cast<uint16_t (*)(uint16_t, const char*)>(dlsym(library, "TAVWATCH_LOAD_COD"));
    if (load) result = load(2, argv[3]);
  } else {
    auto load = reinterpret_cast<uint16_t (*)(const char*)>(dlsym(library, "TAVWATCH_LOAD_COFF"));
    if (load) result = load(argv[3]);
  }
  std::printf("result 0x%04x\n", static_cast<unsigned>(result));
  return result == kLoaded ? 0 : 1;
}
