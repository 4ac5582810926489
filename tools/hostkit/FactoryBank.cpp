/*
 * Cuts program elements out of a bank's text with plain string searches rather than an XML parser,
 * so names and elements come back exactly as written, escapes included. A caller reads the bank
 * whole, then either walks all its programs or takes one by name.
 */
#include "FactoryBank.h"

#include <fstream>
#include <iterator>

namespace tarvo2::hostkit
{
namespace
{
// The space after the tag name keeps a longer one such as Programs from matching.
const std::string kOpen = "<Program ", kClose = "</Program>";
}

std::string factoryBankPath (const std::string& sourceDir)
{
    return sourceDir + "/resources/default.xml";
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

std::vector<BankProgram> bankPrograms (const std::string& bank)
{
    std::vector<BankProgram> programs;
    for (size_t at = bank.find (kOpen); at != std::string::npos; at = bank.find (kOpen, at + 1))
    {
        const auto end = bank.find (kClose, at);
        const auto name = bank.find ("Name=\"", at);
        if (end == std::string::npos || name == std::string::npos)
            break;
        // With the element at 0 and Name="Lead" at 9, the value starts at 15 and its closing quote
        // is at 19: 19 - 9 - 6 = 4 characters.
        programs.push_back ({ bank.substr (name + 6, bank.find ('"', name + 6) - name - 6),
                              bank.substr (at, end + kClose.size() - at) });
    }
    return programs;
}

std::string bankProgram (const std::string& bank, const std::string& name)
{
    const auto at = bank.find ("Name=\"" + name + "\"");
    if (at == std::string::npos)
        return {};
    const auto start = bank.rfind (kOpen, at);
    const auto end = bank.find (kClose, at);
    return start == std::string::npos || end == std::string::npos ? std::string()
                                                                   : bank.substr (start, end + kClose.size() - start);
}
} // namespace tarvo2::hostkit
