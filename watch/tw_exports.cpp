// The thirteen exports of libtavwatch.so. Each runs the library object's work and catches
// everything, so no exception reaches the host.
#include "watch/tavwatch.h"
#include "watch/tw_library.h"

// Gives a host a plain C interface to one library object that lives on between calls. Each
// function enters the guard, obtains that object and forwards its arguments, so a load in one call
// serves the queries in later ones. The calls that evaluate or interpret a stack first install the
// RAM source they were given and then do their work. C linkage keeps the names unmangled, so that
// a host can bind them by name, and default visibility keeps them exported even when the rest is
// built hidden.
#define TAVWATCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built on the first call, not when the library is loaded. Callers use it inside the guarded work,
// so an exception from its construction is caught too, and the next call tries again.
jx::watch::WatchLibrary& Library() {
  static jx::watch::WatchLibrary library;
  return library;
}

// Turns any exception into TAVWATCH_READ_ERROR, as letting one cross the C boundary could end the
// host process. It undoes nothing: what the work changed before it threw stays changed.
template <typename F>
uint16_t Guarded(F&& work) {
  try {
    return work();
  } catch (...) {
    return TAVWATCH_READ_ERROR;
  }
}

}  // namespace

TAVWATCH_EXPORT uint16_t TAVWATCH_LOAD_COD(uint16_t version, const char* file_name) {
  return Guarded([&] { return Library().LoadCod(version, file_name); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_LOAD_COFF(const char* file_name) {
  return Guarded([&] { return Library().LoadCoff(file_name); });
}

// No size is passed, so the caller must provide TAVWATCH_NAME_SIZE bytes.
TAVWATCH_EXPORT uint16_t TAVWATCH_GET_FILENAME(uint16_t file_index, char* buffer) {
  return Guarded([&] { return Library().GetFileName(file_index, buffer); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_GET_SYMBOL_LIST(uint16_t file_index, uint16_t line, uint8_t flags, char* out,
                                                  uint16_t out_size) {
  return Guarded([&] { return Library().GetSymbolList(file_index, line, flags, out, out_size); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_EVALUATE(uint16_t file_index, uint16_t line, const char* expression, char* out,
                                           uint16_t out_size, uint32_t flags, uint8_t* ram_image,
                                           uint16_t ram_size) {
  return Guarded([&] {
    // The source must be in place before Evaluate, which reads RAM through it. An assignment in
    // the expression writes into the host's image.
    Library().SetRamImage(ram_image, ram_size);
    return Library().Evaluate(file_index, line, expression, out, out_size, flags);
  });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_EVALUATE2(uint16_t file_index, uint16_t line, const char* expression, char* out,
                                            uint16_t out_size, uint32_t flags, TWatchReadMemory reader,
                                            void* object) {
  return Guarded([&] {
    // OBJECT goes back to the reader as its first argument, which lets a host reach its own state.
    Library().SetRamReader(reader, object);
    return Library().Evaluate(file_index, line, expression, out, out_size, flags);
  });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_ADD_DEFINE(const char* name, const char* value, char* out) {
  return Guarded([&] { return Library().AddDefine(name, value, out); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_INTERPRET_STACK(uint32_t pc, uint8_t count, const uint32_t* return_addresses,
                                                  char* out, uint16_t out_size, uint8_t* ram_image,
                                                  uint16_t ram_size) {
  // COUNT is the number of entries in return_addresses; with 0 only the function at PC is looked
  // up, and the array may be null.
  return Guarded([&] {
    Library().SetRamImage(ram_image, ram_size);
    return Library().InterpretStack(pc, count, return_addresses, out, out_size);
  });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_INTERPRET_STACK2(uint32_t pc, uint8_t count, const uint32_t* return_addresses,
                                                   char* out, uint16_t out_size, TWatchReadMemory reader,
                                                   void* object) {
  return Guarded([&] {
    Library().SetRamReader(reader, object);
    return Library().InterpretStack(pc, count, return_addresses, out, out_size);
  });
}

// Neither text buffer has a size argument: name needs TAVWATCH_NAME_SIZE bytes and
// return_expression TAVWATCH_RETURN_EXPRESSION_SIZE.
TAVWATCH_EXPORT uint16_t TAVWATCH_FIND_FUNCTION(uint32_t address, uint32_t* end_address, char* name,
                                                char* return_expression) {
  return Guarded([&] { return Library().FindFunction(address, end_address, name, return_expression); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_FIND_LINE(uint8_t mode, uint16_t* file_index, uint16_t* line,
                                            uint16_t* list_line, uint32_t* address, uint8_t* has_code) {
  return Guarded([&] { return Library().FindLine(mode, file_index, line, list_line, address, has_code); });
}

// Unlike the queries, this answers TAVWATCH_OK with both values 0 before anything is loaded.
TAVWATCH_EXPORT uint16_t TAVWATCH_DEBUGGER_IO(uint32_t* value1, uint32_t* value2) {
  return Guarded([&] { return Library().DebuggerIo(value1, value2); });
}

TAVWATCH_EXPORT uint16_t TAVWATCH_GET_FUNCTION_ADDR(const char* name, uint32_t* address) {
  return Guarded([&] { return Library().GetFunctionAddress(name, address); });
}
