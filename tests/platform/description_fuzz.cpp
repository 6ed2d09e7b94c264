// Hostile GenICam descriptions, generated, against the description check and
// the engine together: every node kind, named and written inside others,
// every kind of reference (followed to read a value or not), constant and
// computed lengths and addresses, fan-out, loops and self-references; names
// spelled with blanks, character references and escaped "&" (the same way
// or not where they are named and where they are used), prefixed Name
// attributes and elements, names given to several nodes (a few, or
// thousands with as many references), enumerations of thousands of entries,
// registers of up to 16 MiB, summing to more on one value; chains of
// IntConverters whose value is a String over an Enumeration over the next
// (which the engine reads twice a level), and a command that writes an
// Enumeration whose entries' pIsAvailable and pIsImplemented (which the
// engine reads before the write) lead to heavy work or to a register whose
// length a register of the camera gives. Each
// case runs in a child process of its own: it loads the description into a
// node map over a register space of plain memory, reads the identity
// features and executes the acquisition commands. A case fails when that
// child dies or runs past its time; an engine that the node map had to stop
// (it died or ran out of time) is counted, and is a failure with --strict.
//
//   description_fuzz [--cases N] [--seed S] [--jobs J] [--strict] [--show N] [--reasons]
//                    [--engine PROGRAM]
//
// --show N prints case N's description; --reasons runs the cases one after
// another in this process and prints what the node map said of each;
// --engine runs them against another engine program (an older one, or one
// built without its check, to see what the check keeps from the engine).
//
// It prints one line of counts and exits non-zero when a case failed.

#include "platform/debug_output.h"
#include "platform/genapi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// --- The generator ---------------------------------------------------------

const char* const kIdentity[] = {"DeviceVendorName", "DeviceModelName", "DeviceID", "DeviceFirmwareVersion"};
const char* const kCommands[] = {"AcquisitionStart", "AcquisitionStop"};

class Generator
{
public:
    explicit Generator(uint64_t seed) : rng(seed) {}

    std::string description()
    {
        names.clear();
        // Most cases refer only forward (no loops) and give sound constant
        // lengths, so that the engine gets to evaluate them; the rest loop
        // and lie freely.
        forwardOnly = chance(70);
        badLengths = chance(30) ? between(5, 50) : 0;
        oddNames = chance(25);
        largeEnumerations = chance(10);
        bigRegisters = chance(10);
        for (const char* name : kIdentity)
            names.push_back(name);
        for (const char* name : kCommands)
            names.push_back(name);
        const int count = between(3, 40);
        const bool repeats = chance(25);
        for (int i = 0; i < count; ++i) {
            // Now and then a name given before, to another node.
            if (repeats && chance(20))
                names.push_back(
                    names[static_cast<std::size_t>(between(0, static_cast<int>(names.size()) - 1))]);
            else
                names.push_back("N" + std::to_string(i));
        }
        // Now and then a chain of SwissKnifes that read the next one two or
        // three times each, under the vendor name's address: work that
        // multiplies with every level.
        fanOut = chance(15) ? between(3, 40) : 0;
        // Now and then IntConverters whose value is a String read from an
        // Enumeration over the next IntConverter, under the model name's
        // address; and a command that writes an enumeration.
        converterChain = chance(10) ? between(2, 40) : 0;
        writtenEnumeration = chance(15);
        std::string text =
            "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"Fuzz\" VendorName=\"Fuzz\" "
            "StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" "
            "SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" "
            "ProductGuid=\"0\" VersionGuid=\"0\" "
            "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\" xmlns:x=\"urn:quarn:fuzz\">\n";
        const bool grouped = chance(10);
        if (grouped)
            text += "<Group Comment=\"g\">\n";
        for (current = 0; current < names.size(); ++current)
            text += node(pickKind(names[current]), names[current], 0);
        for (int i = 0; i < fanOut; ++i) {
            const std::string next = i + 1 < fanOut ? "F" + std::to_string(i + 1) : "N0";
            std::string knife = "<IntSwissKnife Name=\"F" + std::to_string(i) + "\">";
            for (int j = between(2, 3); j > 0; --j)
                knife += element("pVariable", next, " Name=\"" + std::string(1, char('A' + j)) + "\"");
            text += knife + element("Formula", "B") + "</IntSwissKnife>\n";
        }
        for (int i = 0; i < converterChain; ++i) {
            const std::string at = std::to_string(i);
            const std::string next = i + 1 < converterChain ? "C" + std::to_string(i + 1) : reference();
            text += "<IntConverter Name=\"C" + at + "\">" + element("FormulaTo", "FROM") +
                    element("FormulaFrom", "TO") + element("pValue", "S" + at) +
                    "</IntConverter>\n<String Name=\"S" + at + "\">" + element("pValue", "Q" + at) +
                    "</String>\n<Enumeration Name=\"Q" + at + "\">" + "<EnumEntry Name=\"Q" + at + "E\">" +
                    element("Value", number()) + "</EnumEntry>" + element("pValue", next) +
                    "</Enumeration>\n";
        }
        if (writtenEnumeration)
            text += writtenEnumerationNodes();
        for (int i = between(0, 3); i > 0; --i)
            text += node(pickKind({}), {}, 0); // nodes without a name
        if (chance(3)) {
            // Thousands of nodes of one name, and as many references to it.
            const std::string repeated = pickName();
            const int copies = between(500, 4000);
            for (int i = 0; i < copies; ++i)
                text += "<Integer Name=\"" + spellAttribute(repeated) + "\"><Value>" + number() +
                        "</Value></Integer>\n";
            for (int i = 0; i < copies; ++i)
                text += "<IntSwissKnife Name=\"R" + std::to_string(i) + "\">" +
                        element("pVariable", spellText(repeated), " Name=\"A\"") + element("Formula", "A") +
                        "</IntSwissKnife>\n";
        }
        if (grouped)
            text += "</Group>\n";
        if (chance(90))
            text += "<Port Name=\"Device\"/>\n";
        if (chance(5))
            text += "<Unknown><pValue>N0</pValue></Unknown>\n";
        return text + "</RegisterDescription>\n";
    }

private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N])
    {
        return items[between(0, N - 1)];
    }

    std::string pickKind(const std::string& name)
    {
        static const char* const kinds[] = {
            "Integer",     "IntReg",        "MaskedIntReg", "FloatReg",  "StringReg",    "Register",
            "StructReg",   "IntSwissKnife", "SwissKnife",   "Converter", "IntConverter", "Float",
            "Enumeration", "Command",       "String",       "Boolean",   "Category",     "Node"};
        // The features the node map is asked for are mostly of the kinds
        // it can read, so that their references are evaluated.
        if (name.rfind("Device", 0) == 0 && chance(70))
            return chance(60) ? "StringReg" : "String";
        if (name.rfind("Acquisition", 0) == 0 && chance(70))
            return "Command";
        return pick(kinds);
    }

    std::string pickName()
    {
        if (chance(5))
            return "NoSuchNode";
        if (chance(3))
            return "";
        const int first = forwardOnly ? static_cast<int>(std::min(current + 1, names.size())) : 0;
        if (first >= static_cast<int>(names.size()))
            return "NoSuchNode";
        return names[static_cast<std::size_t>(between(first, static_cast<int>(names.size()) - 1))];
    }

    // A name as the text of a reference, and as an attribute, now and then
    // spelled with a blank before or after it, its last letter as a
    // character reference, or an escaped "&" after it (which the engine
    // keeps as "&#38;" in an attribute and as "&" in a text: the text's
    // "&amp;#38;" meets the attribute's "&amp;").
    std::string spellText(const std::string& name) { return spelled(name, true); }
    std::string spellAttribute(const std::string& name) { return spelled(name, false); }
    std::string spelled(const std::string& name, bool inText)
    {
        if (name.empty() || !oddNames || chance(60))
            return name;
        switch (between(0, 3)) {
        case 0:
            return " " + name;
        case 1:
            return name + " ";
        case 2:
            return characterReference(name);
        default:
            return name + (inText && chance(50) ? "&amp;#38;" : "&amp;");
        }
    }
    static std::string characterReference(const std::string& name)
    {
        return name.substr(0, name.size() - 1) + "&#" +
               std::to_string(static_cast<unsigned char>(name.back())) + ";";
    }

    std::string reference() { return spellText(pickName()); }

    std::string length()
    {
        static const char* const sound[] = {"1", "2", "4", "8", "16", "32", "64"};
        // Registers of a few MiB each, more than 16 MiB on one value.
        static const char* const big[] = {"1048576", "4194304", "8388608", "16777216"};
        if (bigRegisters && chance(40))
            return pick(big);
        return chance(badLengths) ? number() : pick(sound);
    }

    std::string number()
    {
        static const char* const numbers[] = {"0",
                                              "1",
                                              "4",
                                              "8",
                                              "32",
                                              "-1",
                                              "-8",
                                              "-32",
                                              "0x2000",
                                              "0xFFFFFFFC",
                                              "0x100000000",
                                              "2147483648",
                                              "4294967296",
                                              "4294967297",
                                              "16777217",
                                              "0x7FFFFFFFFFFFFFFF",
                                              "-9223372036854775808",
                                              "18446744073709551615",
                                              "abc",
                                              "",
                                              "1e3",
                                              "017",
                                              " 12 "};
        if (chance(40))
            return std::to_string(between(0, 64) * 4);
        return pick(numbers);
    }

    std::string formula(const std::vector<std::string>& variables)
    {
        static const char* const operators[] = {"+",    "-",    "*",          "/",        "%", "&amp;",
                                                "|",    "^",    "&lt;&lt;",   "&gt;&gt;", "=", "&lt;&gt;",
                                                "&lt;", "&gt;", "&amp;&amp;", "||",       "**"};
        static const char* const oddities[] = {"(",
                                               ")",
                                               "1/0",
                                               "0-9223372036854775807-1",
                                               "?",
                                               ":",
                                               "SQRT(",
                                               "ABS(-",
                                               "((((((((((((((((((((1))))))))))))))))))))",
                                               "TO",
                                               "FROM"};
        std::string text;
        const int terms = between(1, 6);
        for (int i = 0; i < terms; ++i) {
            if (i > 0)
                text += std::string(" ") + pick(operators) + " ";
            if (!variables.empty() && chance(60))
                text +=
                    variables[static_cast<std::size_t>(between(0, static_cast<int>(variables.size()) - 1))];
            else if (chance(10))
                text += pick(oddities);
            else
                text += number();
        }
        if (chance(10))
            text = "(" + text + ") ? " + text + " : 1";
        return text;
    }

    std::string element(const std::string& tag, const std::string& text, const std::string& attributes = {})
    {
        return "<" + tag + attributes + ">" + text + "</" + tag + ">";
    }

    // References the engine does not follow to read a value, sprinkled on.
    std::string sideLinks()
    {
        static const char* const links[] = {"pIsAvailable", "pIsImplemented", "pIsLocked", "pSelected",
                                            "pInvalidator", "pMin",           "pMax",      "pInc",
                                            "pFeature",     "pAlias",         "pError",    "pBlockPolling"};
        std::string text;
        for (int i = between(0, 2); i > 0; --i)
            text += element(pick(links), reference());
        return text;
    }

    std::string variables(std::vector<std::string>& used, int depth)
    {
        std::string text;
        for (int i = between(0, 4); i > 0; --i) {
            const std::string name = std::string(1, static_cast<char>('A' + used.size()));
            used.push_back(name);
            std::string target = reference();
            if (chance(20) && !used.empty())
                text += element("pVariable", target, " Name=\"" + name + "\""); // the same node twice
            text += element("pVariable", target, " Name=\"" + name + "\"");
            (void)depth;
        }
        return text;
    }

    // An address, index and length as registers have them, written inside
    // or referenced.
    std::string registerPlace(int depth)
    {
        std::string text;
        for (int i = between(0, 2); i >= 0; --i) {
            const int how = between(0, 9);
            if (how < 5)
                text += element("Address", number());
            else if (how < 8)
                text += element("pAddress", reference());
            else if (depth < 3)
                text += node(chance(70) ? "IntSwissKnife" : "Integer", {}, depth + 1); // written inside
            else
                text += element("pAddress", reference());
        }
        if (chance(25)) {
            const std::string offset = chance(50) ? " Offset=\"" + number() + "\""
                                                  : " pOffset=\"" + spellAttribute(pickName()) + "\"";
            text += element("pIndex", reference(), offset);
        }
        const int length = between(0, 9);
        if (length < 5)
            text += element("Length", this->length());
        else if (length < 8)
            text += element("pLength", reference());
        if (chance(90))
            text += element("pPort", chance(90) ? "Device" : reference());
        text += element("AccessMode", chance(50) ? "RO" : chance(50) ? "RW" : "WO");
        if (chance(50))
            text += element("Endianess", chance(50) ? "LittleEndian" : "BigEndian");
        return text;
    }

    std::string bits()
    {
        if (chance(30))
            return element("Bit", number());
        return element("LSB", number()) + element("MSB", number());
    }

    // A node's Name attribute, now and then after a prefixed one, or only
    // a prefixed one (which the engine does not take for a name).
    std::string nameAttribute(const std::string& name)
    {
        const std::string plain = " Name=\"" + spellAttribute(name) + "\"";
        if (!oddNames || chance(70))
            return plain;
        switch (between(0, 2)) {
        case 0:
            return " x:Name=\"" + spellAttribute(pickName()) + "\"" + plain;
        case 1:
            return " x:Name=\"" + spellAttribute(name) + "\"";
        default:
            return " y:Name=\"" + spellAttribute(name) + "\"";
        }
    }

    // "W", the enumeration a command writes, its entries available by
    // heavy work or by registers whose length a camera register gives
    // ("WA", its length "WL"), or by any node.
    std::string writtenEnumerationNodes()
    {
        std::string text = "<Enumeration Name=\"W\">";
        const int entries = chance(20) ? between(100, 4000) : between(1, 8);
        for (int i = 0; i < entries; ++i) {
            text += "<EnumEntry Name=\"W" + std::to_string(i) + "\">" + element("Value", number());
            for (const char* link : {"pIsAvailable", "pIsImplemented"}) {
                if (chance(30))
                    continue;
                const int how = between(0, 9);
                text += element(link, how < 2 && fanOut           ? std::string("F0")
                                      : how < 4 && converterChain ? std::string("C0")
                                      : how < 7                   ? std::string("WA")
                                                                  : reference());
            }
            text += "</EnumEntry>";
        }
        text += element("pValue", chance(80) ? reference() : std::string("WA")) + "</Enumeration>\n";
        text += "<IntReg Name=\"WA\">" + element("Address", number()) +
                element("pLength", chance(80) ? std::string("WL") : reference()) +
                element("pPort", "Device") + element("AccessMode", "RW") + "</IntReg>\n";
        text += "<IntReg Name=\"WL\">" + element("Address", number()) + element("Length", length()) +
                element("pPort", "Device") + element("AccessMode", "RO") + "</IntReg>\n";
        return text;
    }

    std::string node(std::string kind, const std::string& name, int depth)
    {
        const std::string attributes =
            name.empty() ? (chance(50) ? " Comment=\"c\"" : "") : nameAttribute(name);
        std::string body = sideLinks();
        if (fanOut && name == "DeviceVendorName")
            body += element("pAddress", "F0");
        if (converterChain && name == "DeviceModelName")
            body += element("pAddress", "C0");
        std::vector<std::string> used;
        if (kind == "IntReg" || kind == "MaskedIntReg" || kind == "FloatReg" || kind == "StringReg" ||
            kind == "Register") {
            body += registerPlace(depth);
            if (kind == "MaskedIntReg")
                body += bits();
            if (kind != "StringReg" && kind != "Register" && chance(50))
                body += element("Sign", chance(50) ? "Signed" : "Unsigned");
        } else if (kind == "StructReg") {
            body += registerPlace(depth);
            for (int i = between(1, 3); i > 0; --i) {
                std::string entry = bits() + sideLinks();
                if (chance(15))
                    entry += element("pAddress", reference());
                const std::string entryName = chance(80) && !names.empty() ? pickName() : std::string();
                body += "<StructEntry" + (entryName.empty() ? std::string() : nameAttribute(entryName)) +
                        ">" + entry + "</StructEntry>";
            }
        } else if (kind == "IntSwissKnife" || kind == "SwissKnife") {
            body += variables(used, depth);
            body += element("Formula", formula(used));
        } else if (kind == "Converter" || kind == "IntConverter") {
            body += variables(used, depth);
            used.push_back("TO");
            used.push_back("FROM");
            body += element("FormulaTo", formula(used)) + element("FormulaFrom", formula(used));
            body += element("pValue", reference());
        } else if (kind == "Integer" || kind == "Float" || kind == "Boolean") {
            const int how = between(0, 9);
            if (how < 4)
                body += element("Value", number());
            else if (how < 8)
                body += element("pValue", reference());
            else {
                body += element("pIndex", reference());
                body += element("ValueIndexed", number(), " Index=\"" + number() + "\"");
                body += element("pValueIndexed", reference(), " Index=\"" + number() + "\"");
                body +=
                    chance(50) ? element("ValueDefault", number()) : element("pValueDefault", reference());
            }
            if (kind == "Boolean")
                body += element("OnValue", number()) + element("OffValue", number());
        } else if (kind == "Enumeration") {
            for (int i = largeEnumerations && chance(50) ? between(1000, 6000) : between(0, 3); i > 0; --i)
                body += "<EnumEntry Name=\"E" + std::to_string(between(0, 99)) + "\">" +
                        element("Value", number()) + sideLinks() +
                        (chance(10) ? element("pValue", reference()) : "") + "</EnumEntry>";
            body += chance(80) ? element("pValue", reference()) : element("Value", number());
        } else if (kind == "Command") {
            body += element("pValue", writtenEnumeration && chance(80) ? std::string("W") : reference());
            body += chance(70) ? element("CommandValue", number()) : element("pCommandValue", reference());
        } else if (kind == "String") {
            body += chance(30) ? element("Value", "text") : element("pValue", reference());
        } else if (kind == "Category") {
            for (int i = between(0, 3); i > 0; --i)
                body += element("pFeature", reference());
        }
        if (chance(5))
            body += element("pValueCopy", reference());
        // An element of another namespace, which the engine does not know.
        if (oddNames && chance(5))
            kind = "x:" + kind;
        return "<" + kind + attributes + ">" + body + "</" + kind + ">\n";
    }

    std::mt19937_64 rng;
    std::vector<std::string> names;
    std::size_t current = 0;
    bool forwardOnly = true;
    int badLengths = 0;
    int fanOut = 0;
    int converterChain = 0;
    bool writtenEnumeration = false;
    bool oddNames = false;
    bool largeEnumerations = false;
    bool bigRegisters = false;
};

// --- One case ----------------------------------------------------------------

// Registers of plain memory below 4 GiB; a read of the "hole" fails.
class MemoryPort : public GenApi::CPortImpl
{
public:
    void Read(void* buffer, int64_t address, int64_t length) override
    {
        check(address, length);
        if (address >= 0x3000 && address < 0x4000)
            throw GenICam::AccessException("no register there");
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (int64_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>(((address + i) * 37) >> 3);
    }
    void Write(const void*, int64_t address, int64_t length) override { check(address, length); }

private:
    static void check(int64_t address, int64_t length)
    {
        constexpr int64_t kSpace = int64_t(1) << 32;
        if (address < 0 || length < 0 || address >= kSpace || length > kSpace - address)
            throw GenICam::AccessException("no register there");
    }
};

enum Outcome : int
{
    Refused = 10,  // the check refused the description
    Served = 11,   // loaded; every call gave a value or a GenICam error
    Stopped = 12,  // the node map had to stop its engine (died, misbehaved)
    TimedOut = 13, // the node map had to stop its engine (ran out of time)
};

// Whether a node map's failure says it had to stop its engine, and why.
int engineLoss(const std::string& what)
{
    if (what.rfind("The GenICam engine took longer", 0) == 0)
        return TimedOut;
    for (const char* lost : {"The GenICam engine stopped", "The GenICam engine answered out of turn",
                             "The GenICam engine made more than"})
        if (what.rfind(lost, 0) == 0)
            return Stopped;
    return 0;
}

std::string enginePath;

int runCase(const std::string& text, std::string* why = nullptr)
{
    // The engine's warnings about these descriptions are many and expected.
    Platform::setDebugOutputHook([](const std::string&) {});
    GenApi::EngineSettings settings = GenApi::engineSettings();
    settings.program = enginePath;
    settings.loadMs = 5000;
    settings.callMs = 3000;
    GenApi::setEngineSettings(settings);
    MemoryPort port;
    GenApi::CNodeMapRef map;
    try {
        map._LoadXMLFromString(text);
    } catch (const GenICam::RuntimeException& e) {
        const std::string what = e.what();
        if (why)
            *why = what;
        return engineLoss(what) ? engineLoss(what) : Refused;
    }
    map._Connect(&port);
    int outcome = Served;
    const auto attempt = [&](auto&& call) {
        try {
            call();
        } catch (const GenICam::GenericException& e) {
            const std::string what = e.what();
            if (why)
                *why += what + "; ";
            if (engineLoss(what) && outcome != TimedOut)
                outcome = engineLoss(what);
        }
    };
    for (const char* name : kIdentity)
        attempt([&] {
            GenApi::CStringPtr feature = map._GetNode(name);
            if (feature.IsValid())
                feature->GetValue();
        });
    for (const char* name : kCommands)
        attempt([&] {
            GenApi::CCommandPtr command = map._GetNode(name);
            if (command.IsValid())
                command->Execute();
        });
    return outcome;
}

struct Running
{
    pid_t pid;
    uint64_t index;
    std::chrono::steady_clock::time_point started;
};

} // namespace

int main(int argc, char** argv)
{
    uint64_t cases = 300;
    uint64_t seed = 1;
    int jobs = 4;
    bool strict = false;
    bool reasons = false;
    uint64_t show = ~uint64_t(0);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::strtoull(argv[++i], nullptr, 10) : 0; };
        if (arg == "--cases")
            cases = value();
        else if (arg == "--seed")
            seed = value();
        else if (arg == "--jobs")
            jobs = static_cast<int>(std::max<uint64_t>(1, value()));
        else if (arg == "--strict")
            strict = true;
        else if (arg == "--reasons")
            reasons = true;
        else if (arg == "--show")
            show = value();
        else if (arg == "--engine" && i + 1 < argc)
            enginePath = argv[++i];
    }
    if (show != ~uint64_t(0)) {
        Generator generator(seed * 1000003 + show);
        std::fputs(generator.description().c_str(), stdout);
        return 0;
    }

    if (reasons) {
        // Each case in this process, one line each: what the node map said.
        for (uint64_t index = 0; index < cases; ++index) {
            std::string why;
            Generator generator(seed * 1000003 + index);
            const int outcome = runCase(generator.description(), &why);
            std::printf("%llu %d %s\n", static_cast<unsigned long long>(index), outcome, why.c_str());
        }
        return 0;
    }

    // A case past this has hung the program's side: the engine's limits
    // (5 s of processor time to load, 3 s a call, each call ended at four
    // times that; an engine ended fails the calls after it at once) are far
    // below it.
    constexpr auto kCaseLimit = std::chrono::seconds(180);
    std::map<int, uint64_t> counts;
    std::vector<uint64_t> failed;
    std::vector<uint64_t> engineLost;
    std::vector<Running> running;
    uint64_t next = 0;
    while (next < cases || !running.empty()) {
        while (next < cases && static_cast<int>(running.size()) < jobs) {
            Generator generator(seed * 1000003 + next);
            const std::string text = generator.description();
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(300);
                _exit(runCase(text));
            }
            running.push_back({pid, next++, std::chrono::steady_clock::now()});
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            const pid_t done = waitpid(it->pid, &status, WNOHANG);
            if (done == 0 && std::chrono::steady_clock::now() - it->started > kCaseLimit) {
                kill(it->pid, SIGKILL);
                waitpid(it->pid, &status, 0);
                std::printf("case %llu: ran past %lld s\n", static_cast<unsigned long long>(it->index),
                            static_cast<long long>(kCaseLimit.count()));
                failed.push_back(it->index);
                it = running.erase(it);
                continue;
            }
            if (done == 0) {
                ++it;
                continue;
            }
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code < Refused || code > TimedOut) {
                std::printf("case %llu: the program's side died (status %d)\n",
                            static_cast<unsigned long long>(it->index), status);
                failed.push_back(it->index);
            } else {
                ++counts[code];
                if (code == Stopped || code == TimedOut)
                    engineLost.push_back(it->index);
            }
            it = running.erase(it);
        }
        usleep(2000);
    }
    std::printf("%llu cases (seed %llu): %llu refused by the check, %llu served, %llu engines stopped "
                "(died), %llu engines stopped (time), %zu failed\n",
                static_cast<unsigned long long>(cases), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(counts[Refused]),
                static_cast<unsigned long long>(counts[Served]),
                static_cast<unsigned long long>(counts[Stopped]),
                static_cast<unsigned long long>(counts[TimedOut]), failed.size());
    for (const uint64_t index : engineLost)
        std::printf("engine stopped in case %llu (--show %llu)\n", static_cast<unsigned long long>(index),
                    static_cast<unsigned long long>(index));
    return failed.empty() && (!strict || engineLost.empty()) ? 0 : 1;
}
