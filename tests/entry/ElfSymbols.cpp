/*
 * Reads the dynamic symbols of an ELF file and picks out those it exports. The file is loaded
 * whole, then followed from the ELF header to the section table, to the dynamic symbol section and
 * to the string table linked to it. Lookups go through Image, which answers nullopt for a range
 * outside the file, so a truncated file ends in nullopt and not in a stray read.
 */
#include "ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace tavlo::entry {

namespace {

// A bounds-checked view of the whole file.
class Image {
public:
    explicit Image(std::vector<char> bytes) : m_bytes(std::move(bytes)) {}

    template <typename T> std::optional<T> Read(uint64_t offset) const
    {
        // Written as a subtraction because offset + sizeof(T) could wrap for a huge offset. In a
        // file of 100 bytes, a 64-byte section header at offset 90 is refused, as only 10 bytes
        // remain.
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T))
            return std::nullopt;
        T value;
        // Copied out because the offset need not be aligned for T.
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }

    // The NUL-terminated string at offset within [begin, begin + size).
    std::optional<std::string> String(uint64_t begin, uint64_t size, uint64_t offset) const
    {
        if (begin > m_bytes.size() || size > m_bytes.size() - begin || offset >= size)
            return std::nullopt;
        const char* first = m_bytes.data() + begin + offset;
        // The search ends with the string table, so a name without a terminator inside it is
        // refused.
        const void* end = std::memchr(first, '\0', size - offset);
        if (!end)
            return std::nullopt;
        return std::string(first, static_cast<const char*>(end));
    }

private:
    std::vector<char> m_bytes;
};

} // namespace

std::optional<std::vector<DynamicSymbol>> ReadDynamicSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const Image image(std::vector<char>(std::istreambuf_iterator<char>(file), {}));

    const auto header = image.Read<Elf64_Ehdr>(0);
    // Fields are used without swapping bytes, hence the little-endian check. The entry size must
    // match because sections are found by multiplying with sizeof(Elf64_Shdr).
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    // The whole section table lies within the file.
    if (!image.Read<char>(header->e_shoff + uint64_t(header->e_shnum) * sizeof(Elf64_Shdr) - 1))
        return std::nullopt;

    auto section = [&](uint32_t index) -> std::optional<Elf64_Shdr> {
        // The index can come from sh_link, which is whatever the file says.
        if (index >= header->e_shnum)
            return std::nullopt;
        return image.Read<Elf64_Shdr>(header->e_shoff + uint64_t(index) * sizeof(Elf64_Shdr));
    };

    for (uint32_t i = 0; i < header->e_shnum; ++i) {
        const auto dynsym = section(i);
        if (!dynsym)
            return std::nullopt;
        if (dynsym->sh_type != SHT_DYNSYM)
            continue;
        const auto strtab = section(dynsym->sh_link);
        if (!strtab || dynsym->sh_entsize != sizeof(Elf64_Sym))
            return std::nullopt;

        std::vector<DynamicSymbol> symbols;
        // An empty section gives a count of 0 and so an empty list, not nullopt.
        const uint64_t count = dynsym->sh_size / sizeof(Elf64_Sym);
        for (uint64_t k = 1; k < count; ++k) { // entry 0 is the null symbol
            const auto sym = image.Read<Elf64_Sym>(dynsym->sh_offset + k * sizeof(Elf64_Sym));
            if (!sym)
                return std::nullopt;
            auto name = image.String(strtab->sh_offset, strtab->sh_size, sym->st_name);
            if (!name)
                return std::nullopt;
            symbols.push_back({std::move(*name), uint8_t(ELF64_ST_TYPE(sym->st_info)),
                               uint8_t(ELF64_ST_BIND(sym->st_info)), sym->st_shndx != SHN_UNDEF});
        }
        // The first dynamic symbol section settles the result; later sections are not looked at.
        return symbols;
    }
    return std::nullopt;
}

std::vector<DynamicSymbol> ExportedSymbols(const std::vector<DynamicSymbol>& symbols)
{
    std::vector<DynamicSymbol> exported;
    // Undefined entries are imports and local ones are not visible to other objects.
    // STB_GNU_UNIQUE is a GNU extension that other objects can bind to like a global symbol, so it
    // counts as an export.
    for (const DynamicSymbol& s : symbols)
        if (s.defined && (s.binding == STB_GLOBAL || s.binding == STB_WEAK ||
                          s.binding == STB_GNU_UNIQUE))
            exported.push_back(s);
    return exported;
}

} // namespace tavlo::entry
