#pragma once
// The dynamic symbol table of a 64-bit little-endian ELF shared object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavlo::entry {

struct DynamicSymbol {
    std::string name;
    uint8_t type = 0;    // STT_*
    uint8_t binding = 0; // STB_*
    bool defined = false;
};

// Every entry of .dynsym but the null entry; nullopt when the file cannot be read
// or is not a well-formed 64-bit ELF object with a dynamic symbol table.
std::optional<std::vector<DynamicSymbol>> ReadDynamicSymbols(const std::string& path);

// The symbols that the object offers to others: defined, global or weak.
std::vector<DynamicSymbol> ExportedSymbols(const std::vector<DynamicSymbol>& symbols);

} // namespace tavlo::entry
