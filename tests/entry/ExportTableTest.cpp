// The player's dynamic export table holds the public names and nothing else, and
// every name that a component lists under built/ is there.

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ElfSymbols.h"

namespace fs = std::filesystem;
using tavlo::entry::DynamicSymbol;

namespace {

// The build must define these three macros. The directory has to hold all_exports.txt and the
// built/ folder.
const fs::path kEntryDir = TAVLO_ENTRY_DIR;
const std::string kPlayerLibrary = TAVLO_PLAYER_LIBRARY;
const std::string kPublicHeader = TAVLO_PUBLIC_HEADER;

// A file that cannot be opened gives an empty string and no error, so callers notice it only by
// what is absent from the text. Binary mode keeps the bytes unchanged, which the ELF reader test
// needs when it loads the library.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsIdentifier(const std::string& s)
{
    static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    // regex_match has to cover the whole string, so a name followed by a space and a number is not
    // an identifier.
    return std::regex_match(s, identifier);
}

// One name per line; blank lines are allowed. Lines that are not identifiers are
// reported through `bad`.
std::vector<std::string> ReadNames(const fs::path& path, std::vector<std::string>& bad)
{
    std::vector<std::string> names;
    std::istringstream lines(ReadText(path));
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        // For "  AB\r" the first kept position is 2 and the last is 3, so the length is 3 - 2 + 1
        // = 2. Trimming the carriage return makes lists with Windows line ends read the same.
        const std::string name = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        (IsIdentifier(name) ? names : bad).push_back(name);
    }
    return names;
}

std::set<std::string> PublicNames()
{
    // Bad lines and repeated names are dropped silently here; the first ExportList test reads the
    // same file and reports them.
    std::vector<std::string> bad;
    const auto names = ReadNames(kEntryDir / "all_exports.txt", bad);
    return {names.begin(), names.end()};
}

// The functions the header declares, comments left out.
std::multiset<std::string> DeclaredNames(const std::string& header)
{
    // The lazy match ends a block comment at its first closing mark, and [\s\S] is used because a
    // dot does not match a line break. Each comment becomes a space, so the words on either side
    // stay apart.
    static const std::regex comment(R"(/\*[\s\S]*?\*/|//[^\n]*)");
    // A name counts only when an opening parenthesis follows it, and only with one of these two
    // prefixes. The multiset keeps repeats so that a second declaration can be noticed.
    static const std::regex declaration(R"(\b((?:Tavlo_MP4Play|HI_VOICE)_\w+)\s*\()");
    const std::string code = std::regex_replace(header, comment, " ");
    std::multiset<std::string> names;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), declaration);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Reads the library once for the whole suite and shares the result through static members.
// SetUpTestSuite only records whether the read worked; SetUp then fails fatally before each test,
// which keeps the test body from running on an empty table.
class ExportTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto symbols = tavlo::entry::ReadDynamicSymbols(kPlayerLibrary);
        s_readable = symbols.has_value();
        if (s_readable)
            for (const DynamicSymbol& s : tavlo::entry::ExportedSymbols(*symbols))
                s_exports[s.name] = s.type;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_readable) << "no dynamic symbol table read from " << kPlayerLibrary;
    }

    static inline bool s_readable = false;
    // A name that occurs more than once, for instance under two symbol versions, takes one entry
    // with the type read last.
    static inline std::map<std::string, uint8_t> s_exports; // name -> STT_*
};

} // namespace

TEST(ExportList, HoldsTheHundredPlayerAndSevenVoiceNamesOnce)
{
    std::vector<std::string> bad;
    const auto names = ReadNames(kEntryDir / "all_exports.txt", bad);
    EXPECT_TRUE(bad.empty()) << "not names: " << Join(bad);
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "a name is listed twice";
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // scan the rest of the name.
    const auto player = std::count_if(unique.begin(), unique.end(), [](const std::string& n) {
        return n.rfind("Tavlo_MP4Play_", 0) == 0;
    });
    const auto voice = std::count_if(unique.begin(), unique.end(), [](const std::string& n) {
        return n.rfind("HI_VOICE_", 0) == 0;
    });
    EXPECT_EQ(player, 100);
    EXPECT_EQ(voice, 7);
    // As 100 + 7 = 107, this total also rules out a listed name with neither prefix.
    EXPECT_EQ(unique.size(), 107u);
}

TEST(ExportList, PublicHeaderDeclaresExactlyTheListedNamesOnce)
{
    const auto declared = DeclaredNames(ReadText(kPublicHeader));
    std::vector<std::string> twice, missing, extra;
    // Going through a set visits each name once, so a name declared three times is reported once.
    for (const auto& n : std::set<std::string>(declared.begin(), declared.end()))
        if (declared.count(n) > 1)
            twice.push_back(n);
    const auto listed = PublicNames();
    for (const auto& n : listed)
        if (!declared.count(n))
            missing.push_back(n);
    for (const auto& n : std::set<std::string>(declared.begin(), declared.end()))
        if (!listed.count(n))
            extra.push_back(n);
    EXPECT_TRUE(twice.empty()) << "declared more than once: " << Join(twice);
    EXPECT_TRUE(missing.empty()) << "listed, not declared: " << Join(missing);
    EXPECT_TRUE(extra.empty()) << "declared, not listed: " << Join(extra);
}

TEST(ElfReader, RefusesFilesThatAreNotWholeElfObjects)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "entry_elf_reader";
    fs::create_directories(dir);
    const std::string library = ReadText(kPlayerLibrary);
    // Stops the test if the library was not read: the cases below index into its bytes and cut
    // pieces from them.
    ASSERT_GT(library.size(), 4096u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string wrongClass = library;
    // The magic bytes stay intact, so this copy gets as far as the class check before it is
    // refused.
    wrongClass[EI_CLASS] = ELFCLASS32;
    // The cases fail at different steps. The empty file is too short for a header, and the text
    // lacks the magic bytes. The lone header points to a section table beyond its 64 bytes.
    // Cutting 16 bytes works only if the section table ends within the last 16 bytes of the
    // library, where linkers commonly put it.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", ReadText(kEntryDir / "all_exports.txt")},
        {"header only", library.substr(0, sizeof(Elf64_Ehdr))},
        {"section table cut off", library.substr(0, library.size() - 16)},
        {"32-bit class", wrongClass},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "object.so";
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the reader opens it. Each case overwrites the one before.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(tavlo::entry::ReadDynamicSymbols(file.string()).has_value()) << c.what;
    }
    EXPECT_FALSE(tavlo::entry::ReadDynamicSymbols((dir / "absent.so").string()).has_value());
}

TEST_F(ExportTable, ExportsNoNameOutsideThePublicList)
{
    // Looks in one direction only: a public name that is not exported passes here, and the test on
    // built/ catches it if a component lists it.
    const auto listed = PublicNames();
    std::vector<std::string> unexpected;
    for (const auto& [name, type] : s_exports)
        if (!listed.count(name))
            unexpected.push_back(name);
    EXPECT_TRUE(unexpected.empty()) << "exported but not public: " << Join(unexpected);
}

TEST_F(ExportTable, EveryExportIsAFunction)
{
    std::vector<std::string> notFunctions;
    // An exported variable would have type STT_OBJECT and be reported here.
    for (const auto& [name, type] : s_exports)
        if (type != STT_FUNC)
            notFunctions.push_back(name);
    EXPECT_TRUE(notFunctions.empty()) << "exported, not functions: " << Join(notFunctions);
}

// Each file under built/ names the exports that one component has built.
TEST_F(ExportTable, EveryBuiltNameIsPublicAndExported)
{
    const auto listed = PublicNames();
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kEntryDir / "built")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt")
            continue;
        ++files;
        const std::string file = entry.path().filename().string();
        std::vector<std::string> bad, notPublic, absent;
        for (const auto& name : ReadNames(entry.path(), bad)) {
            // A name is reported under one heading only: if it is not public, its absence from the
            // exports is not reported as well.
            if (!listed.count(name))
                notPublic.push_back(name);
            else if (!s_exports.count(name))
                absent.push_back(name);
        }
        EXPECT_TRUE(bad.empty()) << file << ": not names: " << Join(bad);
        EXPECT_TRUE(notPublic.empty()) << file << ": not public names: " << Join(notPublic);
        EXPECT_TRUE(absent.empty()) << file << ": not exported: " << Join(absent);
    }
    // Without this check a folder with no .txt files would let the test pass with nothing
    // compared. A folder that does not exist makes directory_iterator throw, which also fails the
    // test.
    EXPECT_GT(files, 0u) << "no name lists under " << (kEntryDir / "built");
}
