// The factory bank (resources/default.xml) as hosts and tools read it: its programs, each as
// the text of a "Program" element, to hand to the plug-in in a host chunk.

#pragma once

#include <string>
#include <vector>

namespace tarvo2::hostkit
{
/** resources/default.xml under the repository at sourceDir. */
std::string factoryBankPath (const std::string& sourceDir);

/** The whole of a file, read as bytes; empty when it cannot be read. */
std::string readFile (const std::string& path);

struct BankProgram
{
    std::string name; // its Name attribute
    std::string xml;  // "<Program ...>...</Program>"
};

/** Every program of a bank's text, in its order. */
std::vector<BankProgram> bankPrograms (const std::string& bank);

/** The "Program" element around the first Name="<name>" of a bank's text; empty when the bank
    has no such name. */
std::string bankProgram (const std::string& bank, const std::string& name);
} // namespace tarvo2::hostkit
